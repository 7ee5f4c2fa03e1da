#include <cstring>

#include "base/checksums.h"
#include "statements/instruction_table.h"

// Generated from the names of InstructionTable; the unit tests recompute it.
const InstructionHashPair InstructionHashTable[kInstructionHashCount] = {
    {0x808C6C9Cu, 325}, {0x80D7CFF8u, 103}, {0x80F7AF1Cu, 381}, {0x812C04DEu, 152}, {0x81FAB7FCu, 59},
    {0x82D070CFu, 336}, {0x83873547u, 334}, {0x842CF589u, 37}, {0x85264E9Fu, 338}, {0x8927A858u, 383},
    {0x8A34441Fu, 266}, {0x8ABB25CCu, 311}, {0x8BA76FC8u, 275}, {0x8CAC11F9u, 146}, {0x8CD3BB61u, 194},
    {0x8D4181F0u, 367}, {0x8D43CF71u, 345}, {0x8F2DC29Eu, 355}, {0x906B694Cu, 346}, {0x91C66977u, 63},
    {0x91F1D17Cu, 55}, {0x93183F97u, 254}, {0x938A9147u, 286}, {0x9454DA78u, 315}, {0x95888B55u, 199},
    {0x95981824u, 131}, {0x965B713Bu, 186}, {0x96699D1Au, 119}, {0x96FEC07Cu, 333}, {0x97CAF05Au, 17},
    {0x980A9870u, 386}, {0x98F9AC0Fu, 96}, {0x9906AFB1u, 255}, {0x9A5DE410u, 25}, {0x9AA81706u, 142},
    {0x9AF60A17u, 70}, {0x9B1FE46Eu, 46}, {0x9B661ED7u, 14}, {0x9BF18517u, 372}, {0x9BF5B602u, 261},
    {0x9C06D163u, 138}, {0x9C9DA830u, 201}, {0x9CB71157u, 200}, {0x9CB9CDAFu, 387}, {0x9CE15FB0u, 100},
    {0x9D92A65Fu, 11}, {0x9E80DF44u, 92}, {0x9E9EF864u, 371}, {0x9F5D0E70u, 230}, {0x9F851157u, 128},
    {0xA040FC46u, 198}, {0xA066BEC6u, 73}, {0xA104356Fu, 164}, {0xA2032CF1u, 35}, {0xA2792C08u, 183},
    {0xA29C69BAu, 219}, {0xA30DE416u, 220}, {0xA34479ACu, 39}, {0xA380F6A7u, 101}, {0xA3AA2C90u, 347},
    {0xA4D5465Au, 356}, {0xA4DCAC93u, 155}, {0xA5D3AB0Eu, 5}, {0xA616118Eu, 170}, {0xA62A3441u, 292},
    {0xA65E4747u, 272}, {0xA6D49E7Bu, 54}, {0xA75334C3u, 384}, {0xA76D6E65u, 253}, {0xA7FB3860u, 251},
    {0xA9AC821Bu, 136}, {0xA9BFDAE7u, 130}, {0xA9DD85E4u, 132}, {0xAA22CC93u, 195}, {0xAB053E29u, 353},
    {0xABD7E0BFu, 303}, {0xAE313929u, 259}, {0xAEC2ACD3u, 166}, {0xB12A37FFu, 204}, {0xB149D10Eu, 312},
    {0xB36E724Du, 378}, {0xB43810DBu, 51}, {0xB497169Fu, 277}, {0xB52CA160u, 361}, {0xB5EA1183u, 224},
    {0xB626A9D7u, 246}, {0xB6A70110u, 78}, {0xB7454DDEu, 159}, {0xB892D1E5u, 167}, {0xB9DDE229u, 328},
    {0xB9FC50F9u, 340}, {0xBA8F14D6u, 19}, {0xBAC85E0Au, 270}, {0xBACA3472u, 293}, {0xBB0A2D46u, 12},
    {0xBB4C007Au, 111}, {0xBB7C40B3u, 314}, {0xBC763F63u, 50}, {0xBCB4521Eu, 174}, {0xBFC16736u, 42},
    {0xC1009240u, 276}, {0xC13CBAB8u, 337}, {0xC15BBCFEu, 30}, {0xC22D0535u, 341}, {0xC24475B4u, 369},
    {0xC24D1F4Du, 32}, {0xC26FF95Eu, 202}, {0xC43302A8u, 68}, {0xC52994BEu, 265}, {0xC5744F24u, 143},
    {0xC58B10D6u, 305}, {0xC7B05DE6u, 342}, {0xC7E6EAE9u, 240}, {0xC94EC757u, 323}, {0xC99D77B5u, 274},
    {0xC9F9346Au, 115}, {0xCA3DD8F4u, 222}, {0xCA5C6795u, 106}, {0xCB4117AFu, 228}, {0xCB4CE99Bu, 165},
    {0xCCDBE286u, 374}, {0xCD3E1F38u, 65}, {0xCE9402F0u, 339}, {0xCEA5C056u, 212}, {0xCEE02669u, 93},
    {0xCFA3D6FDu, 94}, {0xD0E90221u, 123}, {0xD0FF6597u, 6}, {0xD14DBB72u, 171}, {0xD200D5C5u, 321},
    {0xD2D63FC6u, 114}, {0xD2EFF38Fu, 102}, {0xD340B9D9u, 126}, {0xD40A6FA5u, 358}, {0xD45E72A9u, 47},
    {0xD4A607B2u, 48}, {0xD4B0F187u, 350}, {0xD560C3E8u, 357}, {0xD5DCD5C7u, 373}, {0xD5DFC25Bu, 91},
    {0xD792FB3Au, 281}, {0xD7B83AC8u, 97}, {0xD7BD84E3u, 117}, {0xD7CF294Au, 221}, {0xD84F86EEu, 207},
    {0xD8BCDC1Du, 382}, {0xD951FA3Cu, 177}, {0xD9ABDACCu, 169}, {0xDC6D817Bu, 279}, {0xDD007158u, 243},
    {0xDD79305Cu, 121}, {0xDE83419Cu, 211}, {0xDF066E40u, 301}, {0xDF33621Au, 306}, {0xDF5D15B0u, 284},
    {0xE2E9152Bu, 150}, {0xE330AC58u, 318}, {0xE46D3ADFu, 187}, {0xE48295A9u, 38}, {0xE51F10A4u, 256},
    {0xE56E249Fu, 20}, {0xE595F676u, 297}, {0xE600E41Bu, 294}, {0xE8594409u, 60}, {0xE933CE17u, 43},
    {0xE946CBFCu, 192}, {0xEA95203Au, 27}, {0xEB8171B6u, 215}, {0xEBB736D4u, 79}, {0xECCBB92Au, 241},
    {0xED701C2Au, 296}, {0xEDF71D63u, 129}, {0xEE01C718u, 120}, {0xEF1C72BAu, 252}, {0xEF6B0AB4u, 112},
    {0xF066B644u, 80}, {0xF0CAC4ECu, 223}, {0xF13CC667u, 320}, {0xF2165B96u, 45}, {0xF2265E1Au, 2},
    {0xF243E412u, 359}, {0xF3746D6Fu, 24}, {0xF3868898u, 391}, {0xF3D8B6CDu, 173}, {0xF443CD6Bu, 15},
    {0xF45691EFu, 57}, {0xF4975FB6u, 188}, {0xF4C98B16u, 282}, {0xF6624A0Du, 376}, {0xF67EF3F9u, 109},
    {0xF70E7EF5u, 40}, {0xF731304Du, 379}, {0xF914D6ADu, 135}, {0xF92DE40Du, 227}, {0xF9A6357Au, 370},
    {0xF9B6119Cu, 175}, {0xFA148644u, 319}, {0xFA1BC28Au, 4}, {0xFA6D57B4u, 368}, {0xFB0AB74Eu, 122},
    {0xFB28926Au, 258}, {0xFB72F459u, 36}, {0xFC134702u, 154}, {0xFC2974AFu, 23}, {0xFC9D3F97u, 218},
    {0xFDC61DDDu, 179}, {0xFE7A6EB2u, 313}, {0xFE91427Fu, 89}, {0xFF903C3Bu, 310}, {0xFFD0AC1Au, 349},
    {0xFFDD0216u, 7}, {0x01F3B145u, 144}, {0x02447758u, 9}, {0x02CE7CDFu, 298}, {0x0339EF8Fu, 75},
    {0x037A5F0Eu, 88}, {0x03D77F7Bu, 29}, {0x03E996FDu, 225}, {0x03FF5BADu, 71}, {0x05B9D0C8u, 330},
    {0x0772097Fu, 62}, {0x08B93D4Fu, 388}, {0x08CB8649u, 385}, {0x09A7F30Eu, 329}, {0x0A7E1397u, 366},
    {0x0C9D8A71u, 290}, {0x0CC9E449u, 354}, {0x0CE26E9Au, 262}, {0x0ECAB5E8u, 236}, {0x0F0457A6u, 233},
    {0x0F56EBDEu, 249}, {0x0F67B53Cu, 125}, {0x0F71568Fu, 56}, {0x105D7FE8u, 197}, {0x11CC9E3Eu, 176},
    {0x13BF65FCu, 86}, {0x158862E5u, 304}, {0x15BC927Fu, 182}, {0x1638A924u, 158}, {0x1686BA3Eu, 348},
    {0x185E6471u, 90}, {0x188B75ECu, 300}, {0x18EAF0F6u, 81}, {0x192D4B70u, 77}, {0x19EBF9ADu, 217},
    {0x1AD80C4Bu, 149}, {0x1AD9C933u, 193}, {0x1B488E53u, 87}, {0x1BF3B428u, 33}, {0x1C74EFD0u, 151},
    {0x1CAB52BAu, 278}, {0x1CD3C400u, 180}, {0x1CEA4DD6u, 137}, {0x1E57AA7Cu, 234}, {0x1E84402Eu, 190},
    {0x1EE4B6F9u, 160}, {0x206E4FA8u, 156}, {0x210B6B09u, 273}, {0x22433F3Fu, 3}, {0x22C30799u, 214},
    {0x2405E93Bu, 118}, {0x245206B9u, 108}, {0x25280B1Cu, 139}, {0x2607D96Cu, 267}, {0x26DBEB53u, 140},
    {0x2778A326u, 242}, {0x27B27CE8u, 283}, {0x281262B0u, 10}, {0x2953CF5Cu, 58}, {0x29FC64DEu, 232},
    {0x2A9B3FBEu, 299}, {0x2AC6D8A3u, 248}, {0x2BDC938Eu, 53}, {0x2C060A7Au, 213}, {0x2D8B4066u, 362},
    {0x2DD43F1Du, 331}, {0x2DF7D87Cu, 85}, {0x2E85C175u, 178}, {0x2F11F792u, 26}, {0x2F37A635u, 231},
    {0x301382F9u, 210}, {0x30E3B1F2u, 205}, {0x32BAFD88u, 185}, {0x33641259u, 82}, {0x33AFC4FFu, 16},
    {0x33E729DDu, 22}, {0x33FDE1C0u, 74}, {0x3424B493u, 245}, {0x3577CC28u, 352}, {0x35C653E6u, 289},
    {0x3780974Du, 8}, {0x38B7C9B7u, 285}, {0x3A020759u, 244}, {0x3C8A80FEu, 41}, {0x3E02F557u, 288},
    {0x3E1777D4u, 377}, {0x3FA5685Fu, 317}, {0x413538F9u, 196}, {0x416375CCu, 363}, {0x4173550Eu, 147},
    {0x43FDEF55u, 206}, {0x447F7573u, 113}, {0x4495C5CFu, 44}, {0x4550B760u, 168}, {0x45CE422Bu, 163},
    {0x462F7067u, 99}, {0x469001E8u, 141}, {0x46931891u, 390}, {0x47738DAEu, 98}, {0x49242327u, 69},
    {0x494C9B3Fu, 344}, {0x499EB766u, 271}, {0x4A492A39u, 67}, {0x4A6AF7B1u, 351}, {0x4BEAB4B3u, 216},
    {0x4C33CF2Cu, 238}, {0x4D415527u, 84}, {0x4E9D74B0u, 13}, {0x4FE89291u, 157}, {0x504B9247u, 332},
    {0x50BED1FDu, 181}, {0x50F18F98u, 343}, {0x51716833u, 226}, {0x522F3828u, 324}, {0x53510B20u, 375},
    {0x5355362Fu, 107}, {0x536B7E82u, 52}, {0x53CD113Bu, 153}, {0x54812A50u, 191}, {0x548C4D94u, 66},
    {0x54C5F6D0u, 235}, {0x55130085u, 250}, {0x5605C921u, 335}, {0x5676FD88u, 64}, {0x56EA3171u, 295},
    {0x5766F889u, 291}, {0x57B426BAu, 209}, {0x59BA6D54u, 134}, {0x5A71F865u, 76}, {0x5AEDFA53u, 380},
    {0x5C15EA0Cu, 302}, {0x5C1C3442u, 127}, {0x5CC58850u, 172}, {0x5CF8443Au, 287}, {0x5D0AE5E6u, 95},
    {0x5DFC6509u, 309}, {0x5E085E51u, 208}, {0x5E0A8C7Eu, 263}, {0x5E641CCFu, 327}, {0x5FC179A6u, 308},
    {0x5FC2C5E3u, 229}, {0x61CF17D2u, 364}, {0x62B970BAu, 189}, {0x62E4C317u, 145}, {0x6321FE32u, 203},
    {0x632EB83Fu, 18}, {0x63551AB6u, 389}, {0x64772127u, 1}, {0x655018F5u, 239}, {0x659DAF97u, 133},
    {0x65B9540Au, 83}, {0x69381ADBu, 260}, {0x69778532u, 280}, {0x6A7DBC05u, 247}, {0x6B2FBCD8u, 104},
    {0x6C20ED7Cu, 110}, {0x6E3DFE02u, 116}, {0x6E6A011Cu, 31}, {0x6EA4C256u, 49}, {0x71466EABu, 322},
    {0x726EC9DCu, 105}, {0x730C657Cu, 326}, {0x73C3F2F7u, 365}, {0x74F86B3Bu, 72}, {0x75A3187Cu, 360},
    {0x76065014u, 269}, {0x76CD1E5Au, 28}, {0x76F23900u, 148}, {0x77765D99u, 161}, {0x78B39176u, 21},
    {0x7901F5EEu, 124}, {0x798CF639u, 162}, {0x79AA180Eu, 268}, {0x79D24B72u, 184}, {0x7A5B11C9u, 307},
    {0x7BA53CB3u, 237}, {0x7D2FC63Eu, 34}, {0x7E197DFBu, 316}, {0x7E7DEA75u, 264}, {0x7EC9C2F5u, 61},
    {0x7F919107u, 257},
};

namespace {

// ASCII letters compare without regard to case; every other byte compares as itself.
bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// The hash table's pairs spread over slots by the low bits of their CRC (the next free slot on a
// clash), built on first use: a word's CRC is found in a probe or two instead of a binary search.
constexpr uint32_t kCrcSlotCount = 1024;  // a power of two, more than twice the pairs
struct CrcSlots {
  InstructionHashPair slot[kCrcSlotCount] = {};  // index 0: a free slot
};

const CrcSlots& InstructionCrcSlots() {
  static const CrcSlots slots = [] {
    CrcSlots s;
    for (const InstructionHashPair& pair : InstructionHashTable) {
      uint32_t i = pair.crc & (kCrcSlotCount - 1);
      while (s.slot[i].index != 0) i = (i + 1) & (kCrcSlotCount - 1);
      s.slot[i] = pair;
    }
    return s;
  }();
  return slots;
}

}  // namespace

int FindInstructionIndex(const InstructionHashPair* table, int first, int last, uint32_t key) {
  int32_t k = static_cast<int32_t>(key);
  while (first <= last) {
    int mid = first + (last - first) / 2;
    int32_t m = static_cast<int32_t>(table[mid].crc);
    if (m == k) return table[mid].index;
    if (m < k) {
      first = mid + 1;
    } else {
      last = mid - 1;
    }
  }
  return 0;
}

int FindInstruction(const char* word) {
  if (word == nullptr) return 0;
  uint32_t crc = Crc32NoCase(word, static_cast<int32_t>(std::strlen(word)), 0);
  const CrcSlots& slots = InstructionCrcSlots();
  int index = 0;
  for (uint32_t i = crc & (kCrcSlotCount - 1); slots.slot[i].index != 0; i = (i + 1) & (kCrcSlotCount - 1)) {
    if (slots.slot[i].crc == crc) {
      index = slots.slot[i].index;
      break;
    }
  }
  // The CRC only narrows the search: a word whose CRC collides with a name is no instruction.
  if (index == 0 || !SameNameNoCase(word, InstructionTable[index].name)) return 0;
  return index;
}
