// Pictures of a result panel or of one of its graphs, saved as JPEG, BMP or PNG through the "Save a Panel
// or Control" popup (the save panel).
#pragma once

#include <string>
#include <vector>

// What a panel offers for a picture: the whole panel (value -1) first, then its graphs (value = the graph
// control). Empty for a panel that has no pictures.
struct PictureChoice {
    std::string label;
    int value;
};
std::vector<PictureChoice> PictureChoices(int panel);

// The picture button of a result panel: the user chooses the panel or one of its graphs and a format, then
// a file; the picture is taken from the panel as displayed. Acts on commit only. Returns 0, also after
// Cancel; -1 when no file was chosen.
int SavePanelControls(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The format choice of the picture popup: the JPEG quality is shown only while the format is JPEG.
int SwitchJpegVisibility(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

