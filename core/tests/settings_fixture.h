// The sample settings record shared by the record, JSON and write tests: every
// field holds a value other than its default, so a field that is dropped,
// swapped or taken from the wrong side shows up as a difference.
#pragma once

#include "settings/settings.h"

namespace qel::testing_fixture {

// Two channels that differ in every member; the other fields as a unit might
// report them.
inline Settings sample_settings()
{
    Settings s;
    s.unitName = "Stage-Left_7";
    s.unitSerialNum = 0x01020304;
    s.structVer = 3;
    s.voicePromptsEnable = VoicePromptsLabel::Center;
    s.bootAnnounce = true;
    s.delayMs = 250;
    s.hphMode = HphModeLabel::Balanced;
    s.led = LedLabel::Dim;
    s.charge = ChargeLabel::Slow;
    s.squelch = SquelchLabel::Low;
    s.abButton = ButtonFunctionLabel::Announce;
    s.starButton = ButtonFunctionLabel::Delay;
    s.rfMode = RfModeLabel::Digital;
    s.compander = CompanderLabel::Compander2;
    s.batteryType = BatteryTypeLabel::Alkaline;
    s.encryption = 0xABCDEF;
    s.audioEq = AudioEqLabel::BoostLow;
    s.gainBoost = true;
    s.minFreq = 192000;
    s.maxFreq = 229975;
    s.curPresetIndex = 4;
    s.hpCompressor = 6;
    s.reserved51 = 7;
    s.reserved60 = 0xDEADBEEF;
    s.channels = {{216025, 1, true, false, true}, {200000, 2, false, true, false}};
    return s;
}

} // namespace qel::testing_fixture
