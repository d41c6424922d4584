#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <utility>

// A dialog of the program built when first reached, not with the main window:
// the empty window starts without paying for forms it does not show. It reads
// as the pointer to the form.
template <typename T> class FormOnUse {
public:
    using Make = std::function<T *()>;
    explicit FormOnUse(Make make) : m_make(std::move(make)) {}
    FormOnUse(const FormOnUse &) = delete;
    FormOnUse &operator=(const FormOnUse &) = delete;
    FormOnUse &operator=(std::nullptr_t) {
        m_form = nullptr;
        return *this;
    }

    T *get() const {
        if (!m_form) m_form = m_make();
        return m_form;
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }
    // Whether the form is there, without building it.
    bool built() const { return !m_form.isNull(); }

private:
    Make m_make;
    mutable QPointer<T> m_form;
};
