#include "graphing/PlotCurve.h"

// The graphics screen is not there yet: the plot is empty.
void PlotCurve() {}
