#include "model/batchrecords.h"

Batch theBatch;

void InitialiseBatch(Batch& batch) {}
void InitialiseBatchParameters(BatchParameter& row) {}
void copyBatchParameters(BatchParameter& target, const BatchParameter& source) { target = source; }
void InitialiseShortCellDefinition(ShortCellDefinition& definition) {}
