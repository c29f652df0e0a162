/*
 * Starts the platform before the main sequence, which relies on it.
 */
#include "flow/ProgramDriver.h"

int main() {
  StartPlatform();
  MainSequence();
}
