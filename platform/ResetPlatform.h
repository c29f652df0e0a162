#pragma once
// Every piece of the platform's state back to its start-up value: the text screen with no view,
// no input line, an empty keyboard with no sources, the graphics library closed with no display
// table, no shutdown steps. Where each test case and fuzz run starts.

void ResetPlatform();
