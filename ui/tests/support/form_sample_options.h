// The label lists that the engine's setting_options gives, for the view
// tests and the page benchmark over a scripted engine (whose default is
// empty lists). Any thread.
#pragma once

#include "wire/records.h"

namespace qel::ui::testing {

inline wire::SettingOptions sampleOptions()
{
    return {
        .voicePromptsEnable = {"OFF", "RIGHT", "LEFT", "CENTER"},
        .hphMode = {"MONO", "STEREO", "BALANCED"},
        .led = {"OFF", "ON", "DIM"},
        .charge = {"OFF", "SLOW", "FAST"},
        .squelch = {"HIGH", "MED", "LOW"},
        .buttons = {"OFF", "CHANNEL", "DELAY", "ANNOUNCE"},
        .rfMode = {"FM_ANALOG", "DIGITAL"},
        .compander = {"OFF", "COMPANDER1", "COMPANDER2"},
        .batteryType = {"NIMH", "ALKALINE", "LITHIUM"},
        .audioEq = {"NORMAL", "BOOST_LOW", "BOOST_HIGH"},
    };
}

} // namespace qel::ui::testing
