#include <ZELPlatform/Tie_StackCtx.h>
#include <ZELPlatform/ZELBaseUnknown.h>
#include <ZELPlatform/ZELBaseUnknown_var.h>
#include <ZELPlatform/ZELFillDictionary.h>
#include <ZELPlatform/ZELIXMLInputStream.h>
#include <ZELPlatform/ZELIXMLPPOutputSource.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELTieOf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A component that counts its live objects, so that leaks and double deletes show, and records
// through which interface its Read was called.
class CountedComponent : public ZELBaseUnknown {
public:
    static std::atomic<int> alive;
    CountedComponent() { ++alive; }
    CountedComponent(const CountedComponent& other) : ZELBaseUnknown(other) { ++alive; }
    CountedComponent& operator=(const CountedComponent&) = default;
    ~CountedComponent() override { --alive; }

    long Read(unsigned char* buffer, unsigned int size, unsigned int& count) {
        seenInterface = Tie_StackCtx::CurrentInterface();
        count = size < 3 ? size : 3;
        std::memcpy(buffer, "abc", count);
        return S_OK;
    }
    const ZELMetaClass* GetMetaObject() const override { return MetaObject(); }

    static const char* ClassName() { return "CountedComponent"; }
    static const ZELMetaClass* MetaObject() {
        static const ZELMetaClass* meta =
            fct_RetrieveMetaObject(ClassName(), TypeOfClass_Component, ZELBaseUnknown::MetaObject(),
                                   "ZELNull", "ZELObjectTests", sizeof(CountedComponent));
        return meta;
    }
    static const ZELGUID& ClassId() { return MetaObject()->GetClassId(); }
    static ZELBaseUnknown* CreateItself() { return nullptr; }

    const ZELMetaClass* seenInterface = nullptr;
};
std::atomic<int> CountedComponent::alive{0};

// A class derived from the component: it finds the component's interfaces.
class DerivedComponent : public CountedComponent {
public:
    const ZELMetaClass* GetMetaObject() const override {
        static const ZELMetaClass* meta = fct_RetrieveMetaObject(
            "DerivedComponent", TypeOfClass_Component, CountedComponent::MetaObject(), "ZELNull",
            "ZELObjectTests", sizeof(DerivedComponent));
        return meta;
    }
};

class CountedInputTie final : public ZELTieOf<ZELIXMLInputStream, CountedComponent> {
public:
    long Read(unsigned char* buffer, unsigned int size, unsigned int& count) override {
        Tie_StackCtx frame;
        return Implementation(frame)->Read(buffer, size, count);
    }
};

ZELBaseUnknown* CreateCountedInputTie(ZELBaseUnknown* implementation, ZELBaseUnknown* origin) {
    return CountedInputTie::Create<CountedInputTie>(implementation, origin);
}

// Each test enters the pairing itself, so the dictionary is as the test expects.
class ZELObjectModel : public ::testing::Test {
protected:
    void SetUp() override { CountedComponent::alive = 0; }
    void TearDown() override { EXPECT_EQ(CountedComponent::alive, 0) << "leak or double delete"; }
};

TEST_F(ZELObjectModel, ReleaseDeletesAtZeroAndCopiesGetACountOfTheirOwn) {
    CountedComponent* component = new CountedComponent;
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->AddRef(), 2u);
    EXPECT_EQ(component->Release(), 1u);
    CountedComponent* copy = new CountedComponent(*component);
    EXPECT_EQ(copy->AddRef(), 2u);
    *copy = *component; // assignment keeps the copy's count
    EXPECT_EQ(copy->Release(), 1u);
    EXPECT_EQ(CountedComponent::alive, 2);
    EXPECT_EQ(component->Release(), 0u);
    EXPECT_EQ(copy->Release(), 0u);
}

TEST_F(ZELObjectModel, MetaClassesNameTheClassAndWalkTheBases) {
    DerivedComponent object;
    EXPECT_STREQ(object.IsA(), "DerivedComponent");
    EXPECT_TRUE(object.IsAKindOf("DerivedComponent"));
    EXPECT_TRUE(object.IsAKindOf("CountedComponent"));
    EXPECT_TRUE(object.IsAKindOf("ZELBaseUnknown"));
    EXPECT_FALSE(object.IsAKindOf("ZELIXMLInputStream"));
    EXPECT_FALSE(object.IsAKindOf(nullptr));
    EXPECT_FALSE(object.IsNull());
    EXPECT_TRUE(object.IsEqual(&object));
    EXPECT_FALSE(object.IsEqual(nullptr));

    const ZELMetaClass* meta = CountedComponent::MetaObject();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetBase(), ZELBaseUnknown::MetaObject());
    EXPECT_STREQ(meta->GetFrameworkName(), "ZELObjectTests");
    EXPECT_STREQ(meta->GetLateType(), "ZELNull");
    EXPECT_EQ(meta->GetTypeOfClass(), TypeOfClass_Component);
    EXPECT_EQ(meta->GetObjectSize(), sizeof(CountedComponent));
    EXPECT_NE(meta->GetClassId(), object.GetMetaObject()->GetClassId());
    EXPECT_NE(meta->GetClassId(), IID_ZELBaseUnknown);
    // Retrieving again gives the one record, whatever else is passed.
    EXPECT_EQ(fct_RetrieveMetaObject("CountedComponent", TypeOfClass_Interface, nullptr, nullptr,
                                     nullptr, 0),
              meta);
    EXPECT_EQ(fct_RetrieveMetaObject(nullptr, TypeOfClass_Component, nullptr, "", "", 0), nullptr);
    EXPECT_EQ(fct_RetrieveMetaObject("", TypeOfClass_Component, nullptr, "", "", 0), nullptr);

    const ZELMetaClass* stream = ZELIXMLInputStream::MetaObject();
    EXPECT_EQ(stream->GetClassId(), IID_ZELIXMLInputStream);
    EXPECT_EQ(stream->GetTypeOfClass(), TypeOfClass_Interface);
    EXPECT_TRUE(stream->IsAKindOf("ZELBaseUnknown"));
    EXPECT_NE(IID_ZELIXMLInputStream, IID_ZELIXMLPPOutputSource);
}

TEST_F(ZELObjectModel, QueryWithoutADictionaryEntry) {
    CountedComponent* component = new CountedComponent;
    ZELBaseUnknown* found = component; // must be cleared on failure
    EXPECT_EQ(component->QueryInterface(IID_ZELIXMLInputStream, &found), E_FAIL);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(component->QueryInterface("ZELIXMLInputStream", &found), E_FAIL);
    EXPECT_EQ(component->QueryInterface(IID_ZELBaseUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(component->QueryInterface(static_cast<const char*>(nullptr), &found), E_INVALIDARG);

    ASSERT_EQ(component->QueryInterface(IID_ZELBaseUnknown, &found), S_OK);
    EXPECT_EQ(found, component);
    found->Release();
    ASSERT_EQ(component->QueryInterface("CountedComponent", &found), S_OK);
    EXPECT_EQ(found, component);
    found->Release();

    EXPECT_EQ(ZELIXMLInputStream_var(component), nullptr);
    EXPECT_EQ(ZELIXMLInputStream_var(nullptr), nullptr);
    EXPECT_EQ(component->GetTypeInfoCount(nullptr), E_NOTIMPL);
    EXPECT_EQ(component->SetImpl(nullptr), E_NOTIMPL);
    component->Release();
}

TEST_F(ZELObjectModel, DictionaryEntryMakesTiesThatForwardAndHoldTheComponent) {
    const ZELFillDictionary entry(CountedComponent::MetaObject(), ZELIXMLInputStream::MetaObject(),
                                  &CreateCountedInputTie, "CountedReader", 1);
    ASSERT_TRUE(entry.IsEntered());

    CountedComponent* component = new CountedComponent;
    ZELIXMLInputStream_var handle(component);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(static_cast<ZELBaseUnknown*>(handle.Get()), component);
    EXPECT_EQ(handle->GetMetaObject(), CountedInputTie::TieMetaObject());
    EXPECT_EQ(handle->GetMetaObject()->GetImplementationMeta(), CountedComponent::MetaObject());
    EXPECT_STREQ(handle->IsA(), "ZELIXMLInputStream");

    // The tie holds the component after its creator lets it go.
    component->Release();
    EXPECT_EQ(CountedComponent::alive, 1);
    unsigned char bytes[8] = {};
    unsigned int count = 0;
    EXPECT_EQ(handle->Read(bytes, sizeof bytes, count), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
    EXPECT_EQ(component->seenInterface, CountedInputTie::TieMetaObject());
    EXPECT_EQ(Tie_StackCtx::CurrentInterface(), nullptr);

    // Queries on the tie: itself for its interface, the component for anything else.
    ZELBaseUnknown* found = nullptr;
    ASSERT_EQ(handle->QueryInterface(IID_ZELIXMLInputStream, &found), S_OK);
    EXPECT_EQ(found, handle.Get());
    found->Release();
    ASSERT_EQ(handle->QueryInterface(IID_ZELBaseUnknown, &found), S_OK);
    EXPECT_EQ(found, component);
    found->Release();
    EXPECT_EQ(handle->QueryInterface(IID_ZELIXMLPPOutputSource, &found), E_FAIL);

    // By the name the entry was made with, and for a derived class.
    ASSERT_EQ(component->QueryInterface("CountedReader", &found), S_OK);
    found->Release();
    DerivedComponent* derived = new DerivedComponent;
    EXPECT_NE(ZELIXMLInputStream_var(derived), nullptr);
    derived->Release();

    // Copies share the tie; the last handle releases tie and component.
    ZELIXMLInputStream_var copy = handle;
    handle = ZELIXMLInputStream_var();
    EXPECT_EQ(CountedComponent::alive, 1);
    copy = ZELIXMLInputStream_var();
    EXPECT_EQ(CountedComponent::alive, 0);
}

TEST_F(ZELObjectModel, DictionaryEntriesAreReplacedKeptAndRemoved) {
    CountedComponent* component = new CountedComponent;
    {
        const ZELFillDictionary first(CountedComponent::MetaObject(),
                                      ZELIXMLInputStream::MetaObject(), &CreateCountedInputTie,
                                      nullptr, 1);
        const ZELFillDictionary kept(CountedComponent::MetaObject(),
                                     ZELIXMLInputStream::MetaObject(), &CreateCountedInputTie,
                                     nullptr, 0);
        EXPECT_TRUE(first.IsEntered());
        EXPECT_FALSE(kept.IsEntered());
        {
            const ZELFillDictionary replacing(CountedComponent::MetaObject(),
                                              ZELIXMLInputStream::MetaObject(),
                                              &CreateCountedInputTie, nullptr, 1);
            EXPECT_TRUE(replacing.IsEntered());
            EXPECT_FALSE(first.IsEntered());
        }
        EXPECT_EQ(ZELIXMLInputStream_var(component), nullptr);
        const ZELFillDictionary refused(nullptr, ZELIXMLInputStream::MetaObject(),
                                        &CreateCountedInputTie, nullptr, 1);
        EXPECT_FALSE(refused.IsEntered());
    }
    {
        const ZELFillDictionary entry(CountedComponent::MetaObject(),
                                      ZELIXMLInputStream::MetaObject(), &CreateCountedInputTie,
                                      nullptr, 1);
        EXPECT_NE(ZELIXMLInputStream_var(component), nullptr);
    }
    EXPECT_EQ(ZELIXMLInputStream_var(component), nullptr);
    component->Release();
}

TEST_F(ZELObjectModel, TieCreationRefusesAnotherClassOrNothing) {
    ZELBaseUnknown* plain = new ZELBaseUnknown;
    EXPECT_EQ(CreateCountedInputTie(plain, plain), nullptr);
    EXPECT_EQ(CreateCountedInputTie(nullptr, nullptr), nullptr);
    EXPECT_EQ(plain->Release(), 0u);
}

TEST_F(ZELObjectModel, ConcurrentRetrievalAndTiesAgree) {
    const ZELFillDictionary entry(CountedComponent::MetaObject(), ZELIXMLInputStream::MetaObject(),
                                  &CreateCountedInputTie, nullptr, 1);
    constexpr int threadCount = 8;
    std::vector<const ZELMetaClass*> records(threadCount, nullptr);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &records, &failures] {
            records[t] = fct_RetrieveMetaObject("RetrievedByManyThreads", TypeOfClass_Component,
                                                nullptr, "ZELNull", "ZELObjectTests", 1);
            CountedComponent* component = new CountedComponent;
            for (int i = 0; i < 2000; ++i) {
                ZELIXMLInputStream_var handle(component);
                unsigned char bytes[4];
                unsigned int count = 0;
                if (handle == nullptr || handle->Read(bytes, 4, count) != S_OK || count != 3) {
                    ++failures;
                }
            }
            component->Release();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    ASSERT_NE(records[0], nullptr);
    for (const ZELMetaClass* record : records) {
        EXPECT_EQ(record, records[0]);
    }
}

} // namespace
