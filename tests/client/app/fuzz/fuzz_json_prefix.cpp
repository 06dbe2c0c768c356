// libFuzzer: the local socket's completeness scan. Besides the sanitizers'
// checks, what it says of a text must hold for every longer one: a text no
// bytes can make a document stays invalid, and a whole document takes only
// white space after it.
#include <client/app/json_prefix.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<char> text(data, data + size);
    const size_t cut = size / 2;
    const json_text_state head = scan_json_text(text.data(), cut);
    const json_text_state whole = scan_json_text(text.data(), size);
    if (head == json_text_state::invalid && whole != json_text_state::invalid)
        __builtin_trap();
    if (head == json_text_state::complete && whole == json_text_state::prefix)
        __builtin_trap();
    return 0;
}
