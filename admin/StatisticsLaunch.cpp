#include "Unit1.h"
#include "ui_Unit1.h"

// The statistics check and the start of the statistics program (Button25Click).

void TForm1::connectStatisticsLaunch() {
    // Button25 is connected here.
}
