// ChangeNotifier: an observable object's "something changed" signal. Main
// thread only; notifyListeners calls every listener at once. The object
// changes its fields first and notifies after, so listeners read a settled
// state.
#pragma once

#include "runtime/listeners.h"

namespace qel::ui {

class ChangeNotifier {
public:
    [[nodiscard]] Subscription addListener(std::function<void()> listener)
    {
        return m_listeners.add(std::move(listener));
    }

    void notifyListeners() { m_listeners.emit(); }

    bool hasListeners() const { return !m_listeners.empty(); }

private:
    Listeners<> m_listeners;
};

} // namespace qel::ui
