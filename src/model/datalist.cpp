#include "model/datalist.h"

DataListElement* pointer_naar_eerste = nullptr;
DataListElement* pointer_naar_huidige = nullptr;
DataListElement* pointer_naar_curvefit_datalist = nullptr;
std::time_t (*dataListClock)() = nullptr;

void InitialiseDataListElement(DataListElement& element, int simulationNumber, ActionSweeps sweeps,
                               WorkPoint workPoint) {}
void FreeDataListElement(DataListElement& element) {}
std::string DataListTimeStamp(const std::tm& when) { return {}; }
DataListElement* AppendDataListElement() { return nullptr; }
void ClearDataList() {}
