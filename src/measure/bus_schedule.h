// The end-of-program check of the peripheral-bus modules: walks every scan of every user sequence once
// per module, times the module's work in each scan, numbers the module's commands, connects them to the
// receive records that bring their results back, and builds the module's configuration image (the
// commands sequence by sequence and scan by scan, closed by two bytes that make its signature zero).
#pragma once

// Runs once at the end of pass 2 when no error was reported and a module is registered.
void CheckBusSchedule();
