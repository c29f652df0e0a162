/*
 * Gives the record shared by questions and plot its storage.
 */
#include "common/FunctionDefinition.h"

FunctionDefinitionRecord FunctionDefinition;
