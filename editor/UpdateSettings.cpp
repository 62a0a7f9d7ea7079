#include "editor/UpdateSettings.h"

#ifndef DRIFT_OWL_UPDATE_INFO_URL
 #define DRIFT_OWL_UPDATE_INFO_URL ""
#endif

#ifndef DRIFT_OWL_WEB_URL
 #define DRIFT_OWL_WEB_URL ""
#endif

namespace juce::tesk
{

String UpdateSettings::updateInfoAddress() { return DRIFT_OWL_UPDATE_INFO_URL; }
String UpdateSettings::webAddress()        { return DRIFT_OWL_WEB_URL; }

} // namespace juce::tesk
