#pragma once

#include <functional>

// A control of a part of a window that is built when first used. It reads as
// the pointer it holds; reaching it before the part is built runs the
// part's builder, which assigns the pointer.
template <typename T> class BuiltOnUse {
public:
    explicit BuiltOnUse(const std::function<void()> &build) : m_build(build) {}
    BuiltOnUse(const BuiltOnUse &) = delete;
    BuiltOnUse &operator=(const BuiltOnUse &) = delete;
    BuiltOnUse &operator=(T *control) {
        m_control = control;
        return *this;
    }

    T *get() const {
        if (!m_control) m_build();
        return m_control;
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }

private:
    const std::function<void()> &m_build;
    T *m_control = nullptr;
};
