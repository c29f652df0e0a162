/*
 * Provides the storage for the program-wide function record.
 */
#include "flow/FunctionDefinition.h"

FunctionDefinitionRecord FunctionDefinition;
