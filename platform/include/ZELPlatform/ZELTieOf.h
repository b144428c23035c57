#ifndef ZELTieOf_h
#define ZELTieOf_h

/// @file

#include <ZELPlatform/Tie_StackCtx.h>
#include <ZELPlatform/ZELBaseUnknown.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELTieServices.h>

#include <atomic>
#include <cstdint>

/// The common part of the interface ties that offer Interface for Component: a small object that
/// implements the interface by forwarding each call to the component, counted by itself and
/// holding a reference on the component while it lives. A concrete tie derives from it, overrides
/// the interface's operations and forwards them to Implementation(frame). Interface and Component
/// are framework classes with the static MetaObject(), ClassName() and ClassId() (and
/// CreateItself() for the component).
template <class Interface, class Component> class ZELTieOf : public Interface {
public:
    using Interface::QueryInterface;

    /// The tie itself for Interface, the component's answer for any other identifier.
    long QueryInterface(const ZELIID& iid, ZELBaseUnknown** object) override {
        return Tie_Query(this, implementation_, link_, TieMetaObject(), 1, iid, object);
    }
    /// Takes a reference on the tie.
    /// @returns the new count.
    unsigned long AddRef() override { return Tie_AddRef(referenceCount_); }
    /// Gives up a reference; the last one releases the component and deletes the tie.
    /// @returns the new count.
    unsigned long Release() override {
        int destroy = 0;
        const unsigned long count = Tie_Release(destroy, implementation_, link_, referenceCount_);
        if (destroy != 0) {
            delete this;
        }
        return count;
    }
    ~ZELTieOf() override { Tie_Destruct(implementation_, link_); }
    /// The tie meta-class of this kind of tie.
    const ZELMetaClass* GetMetaObject() const override { return TieMetaObject(); }

    /// The meta-class of this kind of tie, made once (thread-safe); null when memory cannot be
    /// had.
    static const ZELMetaClass* TieMetaObject() {
        static const ZELMetaClass* const meta =
            new ZELMetaClass(Interface::ClassId(), Interface::ClassName(), Interface::MetaObject(),
                             Component::MetaObject(), TypeOfClass_Tie);
        return meta;
    }

    /// Makes a tie of the concrete kind Tie for the implementation (a Component): the creation
    /// function that a library enters in the interface dictionary.
    /// @returns null when memory cannot be had or the implementation is null or not a Component.
    template <class Tie>
    static ZELBaseUnknown* Create(ZELBaseUnknown* implementation, ZELBaseUnknown* origin) {
        Tie* tie = new Tie;
        if (tie == nullptr) {
            return nullptr;
        }
        ZELTieOf* base = tie;
        const ZELMetaClass* tieMeta = TieMetaObject();
        const ZELMetaClass* componentMeta = Component::MetaObject();
        if (tieMeta != nullptr && componentMeta != nullptr) {
            const void* context =
                Tie_Construct(tieMeta, base->implementation_, implementation,
                              componentMeta->GetClassId(), context_.load(std::memory_order_acquire),
                              &Component::CreateItself, origin, base->link_);
            context_.store(context, std::memory_order_release);
        }
        if (base->implementation_ == nullptr) {
            delete tie;
            return nullptr;
        }
        return tie;
    }

protected:
    ZELTieOf() noexcept = default;

    /// The component that carries out a call made through the tie, entered in the caller's frame.
    Component* Implementation(Tie_StackCtx& frame) const noexcept {
        const void* context = context_.load(std::memory_order_acquire);
        ZELBaseUnknown* target =
            context != nullptr ? frame.Run(context, implementation_) : implementation_;
        return static_cast<Component*>(target);
    }

private:
    ZELBaseUnknown* implementation_ = nullptr;
    std::atomic<std::int32_t> referenceCount_{1};
    ZELBaseUnknown* link_ = nullptr;
    /// The context of this kind of tie, as the last Tie_Construct returned it; atomic because
    /// ties of one kind are made from any thread.
    static inline std::atomic<const void*> context_{nullptr};
};

#endif
