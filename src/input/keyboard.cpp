// keyboard.cpp -- interrupt 9 taken over: every byte from the keyboard controller updates KeyState.
#include "input/keyboard.h"

uint8_t KeyState[129];
uint8_t lastScanCode;
InterruptHandler savedKeyboardVector;

namespace {

bool keyboardInstalled = false;

void drainController() {
    for (int round = 0; round < 5; round++) {
        if (readPort(0x60) != 0) readPort(0x60);
        writePort(0x20, 0x20);
    }
}

}  // namespace

void keyboardInterrupt() {
    disableInterrupts();
    lastScanCode = readPort(0x60);
    // Prefix bytes E0h and E1h go through the same rule: they clear entries 96 and 97.
    if (lastScanCode > 128)
        KeyState[lastScanCode - 128] = 0;
    else
        KeyState[lastScanCode] = 1;
    writePort(0x20, 0x20);
    enableInterrupts();
}

void installKeyboard() {
    disableInterrupts();
    savedKeyboardVector = getInterruptVector(KeyboardInterrupt);
    setInterruptVector(KeyboardInterrupt, keyboardInterrupt);
    enableInterrupts();
    keyboardInstalled = true;
    // Every end of the program from here on gives the vector back first.
    setExitProcedure(removeKeyboard);
}

void removeKeyboard() {
    if (!keyboardInstalled) return;
    drainController();
    disableInterrupts();
    setInterruptVector(KeyboardInterrupt, savedKeyboardVector);
    enableInterrupts();
    drainController();
    keyboardInstalled = false;
}
