// HexField: an inline field for the encryption code, six hexadecimal
// digits. Each edit keeps only hexadecimal digits, at most six, upper-cased;
// monospace, on-screen keyboard in capitals, 90 pixels wide. While the text
// is not six characters long it is red with the hint "6 hex digits" under
// it, the error handler gets "must be exactly 6 hex digits" and the edited
// code keeps its last valid text; otherwise the text handler gets the text
// and then the error handler gets none. Main thread only.
#pragma once

#include "views/inline_field.h"

#include <functional>
#include <optional>

namespace qel::ui {

class HexField : public InlineField {
public:
    HexField(const std::string& accessibleName, std::function<void(const std::string& text)> onText,
             ErrorHandler onError);

    // `key`: the field's key ("enc-" and the generation); the text is the
    // edited code's only when the key is new.
    void update(const std::string& key, const std::string& text, const std::string& reference);

private:
    bool isValid(const std::string& text) const override;
    void take(const std::string& text) override;
    bool equalsReference() const override;

    std::function<void(const std::string&)> m_onText;
    std::string m_text;
    std::string m_reference;
};

// What an edit inserts into the encryption field: hexadecimal digits only,
// cut to `room` characters, upper-cased. Any thread.
std::string filterHexInput(std::string_view inserted, std::size_t room);

} // namespace qel::ui
