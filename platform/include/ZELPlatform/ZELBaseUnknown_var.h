#ifndef ZELBaseUnknown_var_h
#define ZELBaseUnknown_var_h

/// @file

#include <ZELPlatform/ZELBaseUnknown.h>

#include <cstddef>

/// A handle that holds one reference on a framework object and gives it up at its end. Copies
/// take a reference of their own; a moved-from handle is empty.
///
/// Threads: one handle is used by one thread at a time; handles on different threads may hold the
/// same object (its count is atomic).
class ZELBaseUnknown_var {
public:
    /// An empty handle.
    ZELBaseUnknown_var() noexcept = default;
    /// Holds the object with a new reference; null gives an empty handle.
    explicit ZELBaseUnknown_var(ZELBaseUnknown* object) noexcept : object_(object) {
        if (object_ != nullptr) {
            object_->AddRef();
        }
    }
    /// Holds the other handle's object with a new reference.
    ZELBaseUnknown_var(const ZELBaseUnknown_var& other) noexcept
        : ZELBaseUnknown_var(other.object_) {}
    /// Takes over the other handle's reference; the other handle is left empty.
    ZELBaseUnknown_var(ZELBaseUnknown_var&& other) noexcept : object_(other.object_) {
        other.object_ = nullptr;
    }
    /// Holds the other handle's object instead, giving up the reference held before.
    ZELBaseUnknown_var& operator=(ZELBaseUnknown_var other) noexcept {
        ZELBaseUnknown* held = object_;
        object_ = other.object_;
        other.object_ = held;
        return *this;
    }
    /// Gives up the reference.
    ~ZELBaseUnknown_var() {
        if (object_ != nullptr) {
            object_->Release();
        }
    }

    /// The object held, or null.
    ZELBaseUnknown* Get() const noexcept { return object_; }
    /// The object held; the handle must not be empty.
    ZELBaseUnknown* operator->() const noexcept { return object_; }
    /// True when the handle holds an object.
    explicit operator bool() const noexcept { return object_ != nullptr; }
    /// Comparison with null: equal when the handle is empty.
    friend bool operator==(const ZELBaseUnknown_var& handle, std::nullptr_t) noexcept {
        return handle.object_ == nullptr;
    }
    /// Comparison with null: different when the handle holds an object.
    friend bool operator!=(const ZELBaseUnknown_var& handle, std::nullptr_t) noexcept {
        return handle.object_ != nullptr;
    }

protected:
    /// Takes over a reference the caller already owns.
    struct Adopt {};
    /// Holds object with the reference the caller gives up (for derived handles that are given
    /// a new reference by a query or a creation).
    ZELBaseUnknown_var(ZELBaseUnknown* object, Adopt) noexcept : object_(object) {}

    ZELBaseUnknown* object_ = nullptr; ///< the object held, with one reference; null when empty
};

/// A handle on one interface of a component: made from the component, it holds the interface
/// that the framework's interface query finds (the tie registered in the interface dictionary),
/// and gives it up at its end. Interface is a framework interface class with a static ClassId().
template <class Interface> class ZELInterface_var : public ZELBaseUnknown_var {
public:
    /// An empty handle.
    ZELInterface_var() noexcept = default;
    /// Holds the component's interface; empty when the component is null or has no such
    /// interface.
    explicit ZELInterface_var(ZELBaseUnknown* component) noexcept
        : ZELBaseUnknown_var(Query(component), Adopt{}) {}

    /// The interface held, or null.
    Interface* Get() const noexcept { return static_cast<Interface*>(object_); }
    /// The interface held; the handle must not be empty.
    Interface* operator->() const noexcept { return Get(); }

private:
    static ZELBaseUnknown* Query(ZELBaseUnknown* component) noexcept {
        ZELBaseUnknown* found = nullptr;
        if (component == nullptr || component->QueryInterface(Interface::ClassId(), &found) < 0) {
            return nullptr;
        }
        return found;
    }
};

#endif
