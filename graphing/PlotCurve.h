#pragma once
// The plot of the defined function: axes, then one pixel per column, then a key closes it.

void PlotCurve();
