// The failure and --verify lines of one program. A recording without a name
// is the one surprise: the machine takes the program's first bytes, up to
// one with bit 7 set, as the name, so the comparison says so rather than
// that byte 0 differs.
#include "hearing/program_report.h"

#include <algorithm>

#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/messages.h"
#include "hearing/program_listing.h"

// Chooses the line by outcome. at is how many data bytes had been heard when loading stopped, and
// it is set against program.length when that is known. For example, a time-out after 300 of 1200
// bytes gives MESSAGE_TIME_OUT with 300 and 1200.
std::string failure_text(const char* path, const tape_program& program)
{
    const std::string name = name_text(program.name);
    const unsigned at = static_cast<unsigned>(program.data.size());
    switch (program.outcome) {
    case program_outcome::loaded: break;
    case program_outcome::time_out:
        // A length of 0 means the length was never heard, so the message leaves the total out.
        if (program.length > 0)
            return message_text(MESSAGE_TIME_OUT, path, name.c_str(), program.end_seconds, at, program.length);
        return message_text(MESSAGE_TIME_OUT_BEFORE_LENGTH, path, name.c_str(), program.end_seconds, at);
    case program_outcome::recording_ended:
        if (program.length > 0)
            return message_text(MESSAGE_ENDS_INSIDE, path, name.c_str(), at, program.length);
        return message_text(MESSAGE_ENDS_BEFORE_LENGTH, path, name.c_str(), at);
    case program_outcome::impossible_length:
        return message_text(MESSAGE_IMPOSSIBLE_LENGTH, path, program.e_line, name.c_str());
    case program_outcome::broken: return message_text(MESSAGE_BROKEN, path, name.c_str());
    }
    // A loaded program breaks out of the switch to this empty line.
    return std::string();
}

std::string with_polarity_advice(std::string text, const inverted_load* inverted, bool turned)
{
    if (inverted == nullptr)
        return text;
    // Drops the newline so the advice joins the error line rather than following it.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // turned picks the note that the program loads as recorded, over the advice to invert the
    // polarity.
    return text + message_text(turned ? MESSAGE_POLARITY_AS_RECORDED : MESSAGE_POLARITY_ADVICE,
                               name_text(inverted->name).c_str());
}

std::string with_heard_anyway(std::string text, const tape_program* heard)
{
    if (heard == nullptr)
        return text;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text + message_text(MESSAGE_HEARD_ANYWAY, name_text(heard->name).c_str());
}

std::string at_risk_text(const char* path, const tape_program& program, const std::vector<std::uint32_t>& at_risk)
{
    return message_text(MESSAGE_AT_RISK, path, name_text(program.name).c_str(), risk_count(at_risk).c_str(),
                        risk_places(at_risk).c_str());
}

std::string listed_message(const char* path, const listed_program& listed, const inverted_load* inverted,
                           bool turned)
{
    // A program that loads says nothing unless some of its bytes are at risk.
    if (listed.loads)
        return listed.at_risk.empty() ? std::string() : at_risk_text(path, listed.program, listed.at_risk);
    // The polarity advice is added first and the heard-anyway news after it, each only when it
    // applies.
    return with_heard_anyway(with_polarity_advice(failure_text(path, listed.failure), inverted, turned),
                             listed.heard_anyway ? &listed.program : nullptr);
}

verify_verdict verify_against(const char* path, const char* file_path, const tape_program& program,
                              const std::vector<std::uint8_t>& file, std::string& text)
{
    const std::vector<std::uint8_t>& name = program.name;
    // Runs before the outcome check, so a nameless recording is reported as differing even when it
    // failed to load.
    if (name.size() <= file.size() && std::equal(name.begin(), name.end(), file.begin())) {
        text = message_text(MESSAGE_VERIFY_NAMELESS, path, file_path, static_cast<unsigned>(name.size()),
                            name_text(name).c_str());
        return verify_verdict::differs;
    }
    if (program.outcome != program_outcome::loaded) {
        // Any other failed load gives the same line a plain load would print.
        text = failure_text(path, program);
        return verify_verdict::fails;
    }
    const std::vector<std::uint8_t>& data = program.data;
    // Compares up to the shorter length and reports the first offset that differs. For example,
    // heard bytes 10,20,30 against a file of 10,21 give offset 1, with 20 and 21.
    for (std::size_t i = 0; i < data.size() && i < file.size(); ++i) {
        if (data[i] != file[i]) {
            text = message_text(MESSAGE_VERIFY_BYTE, path, file_path, static_cast<unsigned>(i), data[i], file[i]);
            return verify_verdict::differs;
        }
    }
    // Only when every shared byte matches does a length difference count, as with 100 heard bytes
    // against a 102-byte file.
    if (data.size() != file.size()) {
        text = message_text(MESSAGE_VERIFY_LENGTH, path, file_path, static_cast<unsigned>(data.size()),
                            static_cast<unsigned>(file.size()));
        return verify_verdict::differs;
    }
    text = message_text(MESSAGE_VERIFIED, name_text(name).c_str(), static_cast<unsigned>(data.size()), file_path);
    return verify_verdict::same;
}
