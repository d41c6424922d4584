#pragma once

// A control of a part of a window that is built when first used. It reads as
// the pointer it holds; reaching it before the part is built has its owner
// build the part (Owner::ensureWorkArea), which assigns the pointer.
template <typename Owner, typename T> class BuiltOnUse {
public:
    explicit BuiltOnUse(Owner *owner) : m_owner(owner) {}
    BuiltOnUse(const BuiltOnUse &) = delete;
    BuiltOnUse &operator=(const BuiltOnUse &) = delete;
    BuiltOnUse &operator=(T *control) {
        m_control = control;
        return *this;
    }

    T *get() const {
        if (!m_control) m_owner->ensureWorkArea();
        return m_control;
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }

private:
    Owner *m_owner;
    T *m_control = nullptr;
};
