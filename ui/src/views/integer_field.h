// IntegerField: an inline field for a whole number within [minimum,
// maximum] (the delay: 0 to 400 ms). Digits only, at most four; a numeric
// keyboard; 80 pixels wide. While the text is not such a number (empty
// too) it is red with the hint "0-400" under it, the error handler gets
// "must be 0 to 400" and the edited value keeps its last valid value;
// otherwise the value handler gets the number and then the error handler
// gets none. Main thread only.
#pragma once

#include "views/inline_field.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace qel::ui {

class IntegerField : public InlineField {
public:
    IntegerField(const std::string& accessibleName, std::int64_t minimum, std::int64_t maximum,
                 std::function<void(std::int64_t value)> onValue, ErrorHandler onError);

    // `key`: the field's key ("delay-" and the generation); the text is the
    // value's only when the key is new.
    void update(const std::string& key, std::int64_t value, std::int64_t reference);

private:
    std::optional<std::int64_t> valueOf(const std::string& text) const;
    bool isValid(const std::string& text) const override;
    void take(const std::string& text) override;
    bool equalsReference() const override;

    const std::int64_t m_minimum;
    const std::int64_t m_maximum;
    std::function<void(std::int64_t)> m_onValue;
    std::int64_t m_value = 0;
    std::int64_t m_reference = 0;
};

} // namespace qel::ui
