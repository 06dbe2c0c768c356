#pragma once

// "OpCode" of a preset operation.
enum PresetOpCode {
    PRESET_SET = 0,
    PRESET_CLEAR = 1,
    PRESET_CALL = 2,
};
