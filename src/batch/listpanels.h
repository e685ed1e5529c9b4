// The list panels of the batch: the file-name list of a row, the value table of a row, and the
// definition files of a batch over definition files.
//
// Each panel edits what it shows; a row of `theBatch` changes only by a load, a save or the close of
// its panel. A list is "saved" (save button dimmed) after a load or save of its list file, and
// "unsaved" after every edit.
#pragma once

#include <string>
#include <vector>

// Fills a list box with one item per name: label the file name, value the name completed with the
// folder of the file kind when it names none.
void FillNameList(int panel, int control, const std::vector<std::string>& names, int kind);

// Puts the values into column 1 of the value table panel's table, one row each.
void FillValueTable(int panel, const std::vector<double>& values);

// The text of the value table's text box: one value per line (no line break after the last), right-
// aligned in 16 characters with 8 decimals; exponent notation when the largest absolute value exceeds
// 1e6 or the smallest is below 0.01, else fixed-point.
std::string ValueTableText(const std::vector<double>& values);

// The file-name list panel (and the shared load, save and remove of the definition-file panel).
int LoadFileNameList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveFileNameList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InsertFileInBatch(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RemoveFileFromBatch(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseBatchFilePanel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The value table panel.
int LoadBatchParameterList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveBatchParameterList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateTable(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseBatchParameterInputPanel(int panel, int control, int event, void* callbackData, int eventData1,
                                  int eventData2);

// The definition-file panel.
int InsertDeffileInBatch(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RemoveDeffileFromBatch(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseBatchDefFilePanel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
