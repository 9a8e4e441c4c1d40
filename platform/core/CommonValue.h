#pragma once

#include <cstdint>

// A value that most objects of a site keep at one of a few common values (a door's timezones left
// at "never" or "the whole day", a group door's times, an empty description): those are shared,
// and only an object with a value of its own keeps a copy. It costs a pointer instead of the
// value, which a site of tens of thousands of objects feels. TCommons::Values() gives the shared
// values, an array that lives as long as the program, at an even address (a value of one byte
// alignment needs alignas); the first is the default.
//
// Whether the value is shared is kept in the pointer's low bit, not found by its address: an
// object may be copied or freed by the code of another library than the one that made it, and
// every library may have an array of its own.
template <typename T, typename TCommons> class TCommonValue {
public:
    TCommonValue() : m_bits(Shared(&TCommons::Values()[0])) {}
    TCommonValue(const T& value) : TCommonValue() { Assign(value); }
    TCommonValue(const TCommonValue& other)
        : m_bits(other.IsShared() ? other.m_bits : reinterpret_cast<std::uintptr_t>(new T(other.Get()))) {}
    TCommonValue(TCommonValue&& other) noexcept : m_bits(other.m_bits) {
        other.m_bits = Shared(&TCommons::Values()[0]);
    }
    TCommonValue& operator=(TCommonValue&& other) noexcept {
        if (this != &other) {
            Release();
            m_bits = other.m_bits;
            other.m_bits = Shared(&TCommons::Values()[0]);
        }
        return *this;
    }
    TCommonValue& operator=(const TCommonValue& other) {
        if (this != &other) Assign(other.Get());
        return *this;
    }
    TCommonValue& operator=(const T& value) {
        Assign(value);
        return *this;
    }
    ~TCommonValue() { Release(); }

    const T& Get() const { return *reinterpret_cast<const T*>(m_bits & ~std::uintptr_t(1)); }
    operator const T&() const { return Get(); }
    // A value of its own to change in place; it stays the object's own until assigned again.
    T& Mutable() {
        if (IsShared()) m_bits = reinterpret_cast<std::uintptr_t>(new T(Get()));
        return *reinterpret_cast<T*>(m_bits);
    }

    friend bool operator==(const TCommonValue& a, const TCommonValue& b) { return a.Get() == b.Get(); }
    friend bool operator==(const TCommonValue& a, const T& b) { return a.Get() == b; }

private:
    static std::uintptr_t Shared(const T* common) { return reinterpret_cast<std::uintptr_t>(common) | 1; }
    bool IsShared() const { return (m_bits & 1) != 0; }
    void Release() {
        if (!IsShared()) delete reinterpret_cast<T*>(m_bits);
    }
    void Assign(const T& value) {
        for (const T& common : TCommons::Values())
            if (common == value) {
                Release();
                m_bits = Shared(&common);
                return;
            }
        if (IsShared())
            m_bits = reinterpret_cast<std::uintptr_t>(new T(value));
        else
            *reinterpret_cast<T*>(m_bits) = value;
    }

    std::uintptr_t m_bits;
};
