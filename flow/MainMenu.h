#pragma once
// The program's first screen: the framed main menu with plotting, usage and the end.

// Returns when the user goes on to define a function; the end item ends the program with 0.
// Leaves the screen cleared, light grey on black, with the text cursor hidden.
void MainMenu();
