#include "model/workpoint.h"

#include "model/filekinds.h"
#include "platform/util.h"
#include "model/globals.h"

WorkPoint wp;
WorkPoint secondwp;
WorkPoint wp_vorig;
WorkPointPanelHooks workPointPanelHooks;

namespace {

std::string PanelText(std::string (*get)())
{
    return get != nullptr ? get() : std::string();
}

void SetPanelText(void (*set)(const std::string&), const std::string& text)
{
    if (set != nullptr) {
        set(text);
    }
}

} // namespace

void InitialiseWorkPoint(WorkPoint& workPoint)
{
    // Keep the short names: a spectrum that is found leaves its short name as it was.
    const std::string spectrumName = workPoint.spectrumName;
    const std::string generationName = workPoint.generationName;
    workPoint = WorkPoint{};
    workPoint.spectrumName = spectrumName;
    workPoint.generationName = generationName;

    workPoint.problemname = PanelText(workPointPanelHooks.getProblemName);
    if (IsFileFound(workPoint.problemname, FILEKIND_DEF) == 0) {
        workPoint.problemname = "new problem";
        SetPanelText(workPointPanelHooks.setProblemName, workPoint.problemname);
    }

    workPoint.spectrumFile = PanelText(workPointPanelHooks.getSpectrumFile);
    if (IsFileFound(workPoint.spectrumFile, FILEKIND_SPECTRUM) == 0) {
        workPoint.spectrumFile = MakePathname(GetProjectDir(), "spectrum/AM1_5G 1 sun.spe");
        workPoint.spectrumName = "/AM1_5G 1 sun.spe";
        SetPanelText(workPointPanelHooks.setSpectrumFile, workPoint.spectrumFile);
    }

    workPoint.generationFile = PanelText(workPointPanelHooks.getGenerationFile);
    if (IsFileFound(workPoint.generationFile, FILEKIND_GENERATION) == 0) {
        workPoint.generationFile = MakePathname(GetProjectDir(), "generation/*.gen");
        workPoint.generationName = "/*.gen";
        SetPanelText(workPointPanelHooks.setGenerationFile, workPoint.generationFile);
    }
}
