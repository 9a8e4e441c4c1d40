#include "core/Exceptions.h"
#include "core/SysObjectList.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Holds two values that announce themselves separately: the value through the change calls, the
// level through the status calls. Only the value is written to the params, so a level does not
// travel with them.
class TThing : public TCustomSysObject {
public:
    std::unique_ptr<TCustomSysObject> CreateInstance() const override { return std::make_unique<TThing>(); }
    QString ClassObjectType() const override { return QStringLiteral("Thing"); }
    bool HasParams() const override { return true; }
    void WriteParams(TBufferProtocol& p) const override { p.WriteInt(m_value); }
    // Reading goes through SetValue, so params that hold another value count as a change, and
    // params that hold the same value stay silent.
    void ReadParams(TBufferProtocol& p) override { SetValue(p.ReadInt()); }
    int Value() const { return m_value; }
    void SetValue(int v) {
        // The comparison has to come before DoBeforeChange: a before and after pair counts as a
        // change even when nothing was assigned between them, as
        // AnEmptyChangeBracketCountsAsAChange shows.
        if (v == m_value) return;
        DoBeforeChange();
        m_value = v;
        DoAfterChange();
    }
    void SetLevel(int v) {
        if (v == m_level) return;
        DoBeforeStatusChange();
        m_level = v;
        DoAfterStatusChange();
    }

private:
    int m_value = 0;
    int m_level = 0;
};

// Differs from its base by C++ class only: the type text it inherits is still "Thing".
// CreateInstance must be overridden here, otherwise an instance made from a TOther would be a
// plain TThing.
class TOther : public TThing {
public:
    std::unique_ptr<TCustomSysObject> CreateInstance() const override { return std::make_unique<TOther>(); }
};

// Writes the call down before it runs onCall, so a callback that unregisters listeners is still
// counted. The sender is kept as a plain pointer and must not be followed once the object is
// freed.
struct TRecorder : ISysObjectListener {
    std::vector<std::pair<TCustomSysObject*, int>> calls;
    std::function<void(TCustomSysObject*, int)> onCall;
    void SysObjectNotify(TCustomSysObject* sender, int action) override {
        calls.emplace_back(sender, action);
        if (onCall) onCall(sender, action);
    }
};

struct TStore : ISysObjectStore {
    std::vector<std::pair<int, int>> stored; // value, action
    bool refuse = false;
    void StoreSysObject(TCustomSysObject* object, int action) override {
        // Throws before anything is noted, so a refused store leaves the stored list as it was.
        if (refuse) throw EVeskoraReplyError(QStringLiteral("UNQ_TEST"));
        // The cast holds because the tests give this store to working copies of TThing only.
        stored.emplace_back(static_cast<TThing*>(object)->Value(), action);
    }
};

} // namespace

TEST(SysObject, ListenersAreToldOnceWhenTheOutermostBracketCloses) {
    TRecorder changes, status; // outlive the object, which tells them when it goes
    TThing t;
    t.AddListener(&changes);
    t.AddListener(&changes); // a second registration is one registration
    t.AddStatusListener(&status);

    t.SetValue(0); // unchanged: nothing
    EXPECT_TRUE(changes.calls.empty());

    // Both setters close pairs of their own inside this bracket, yet nothing is told until
    // EndChanges, and then the two changes make a single call.
    t.BeginChanges();
    t.SetValue(1);
    t.SetName(QStringLiteral("A"));
    EXPECT_TRUE(changes.calls.empty());
    t.EndChanges();
    ASSERT_EQ(changes.calls.size(), 1u);
    EXPECT_EQ(changes.calls[0].second, SysObjectAction::Changed);
    EXPECT_TRUE(status.calls.empty());

    t.BeginChanges();
    t.EndChanges(); // an editing bracket without a change tells nobody
    EXPECT_EQ(changes.calls.size(), 1u);

    // The status calls nest in the same way: 3 and then 4 inside one outer pair give one status
    // call, and the change listeners stay at the one call they had.
    t.DoBeforeStatusChange();
    t.SetLevel(3);
    t.SetLevel(4);
    t.DoAfterStatusChange();
    EXPECT_EQ(status.calls.size(), 1u);
    EXPECT_EQ(changes.calls.size(), 1u);
    // The outer pair is closed already, so this close has no opening to match and is refused as a
    // program error.
    EXPECT_THROW(t.DoAfterStatusChange(), EBugCheckError);
}

TEST(SysObject, ListenerMayUnregisterAnotherWhileBeingTold) {
    TRecorder a, b;
    TThing t;
    // The recorder a was registered first and takes b out in the middle of the round. Although b
    // was registered when the round began, it must not be told any more.
    a.onCall = [&](TCustomSysObject* s, int) { s->RemoveListener(&b); };
    t.AddListener(&a);
    t.AddListener(&b);
    t.SetValue(5);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_TRUE(b.calls.empty());
}

// The list's size stays while a listener is swapped for another: the one gone is not told, the
// one come is told from the next change on, and those moved up are told once.
TEST(SysObject, ListenersSwappedWhileBeingToldAreToldAsTheListNowIs) {
    TRecorder a, b, c, d;
    TThing t;
    a.onCall = [&](TCustomSysObject* s, int) {
        s->RemoveListener(&b);
        s->AddListener(&d);
    };
    for (TRecorder* r : {&a, &b, &c})
        t.AddListener(r);
    t.SetValue(5);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_TRUE(b.calls.empty());
    EXPECT_EQ(c.calls.size(), 1u);
    EXPECT_TRUE(d.calls.empty());
    a.onCall = nullptr;
    t.SetValue(6);
    EXPECT_EQ(a.calls.size(), 2u);
    EXPECT_TRUE(b.calls.empty());
    EXPECT_EQ(c.calls.size(), 2u);
    EXPECT_EQ(d.calls.size(), 1u);
}

TEST(SysObject, RemovingFromTheListTellsListenersWhileWhole) {
    TRecorder r;
    TSysObjectList list;
    auto owned = std::make_unique<TThing>();
    owned->SetId(7);
    // The move leaves owned empty, so the object is reached through the pointer that Add returns.
    // The list is the owner from here on.
    TThing* t = static_cast<TThing*>(list.Add(std::move(owned)));
    int valueSeen = -1;
    r.onCall = [&](TCustomSysObject* s, int action) {
        // Reads a member of the derived class while the object is on its way out. This works only
        // if the call comes before destruction reaches the base class, when the TThing part would
        // be gone.
        if (action == SysObjectAction::Deleting) valueSeen = static_cast<TThing*>(s)->Value();
    };
    // Set before the recorder is registered, so this change is not among the two calls counted
    // below.
    t->SetValue(9);
    t->AddListener(&r);
    t->AddStatusListener(&r);
    list.Remove(t); // the result is dropped, so the object is freed
    EXPECT_EQ(valueSeen, 9);
    // The recorder is in both listener lists of the object, and the removal gives two calls in
    // all.
    EXPECT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(list.FindById(7), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

namespace {
// The id is set before Add because an object already in a list refuses a new id. The pointer
// returned is only borrowed and is valid until the list lets the object go.
TCustomSysObject* AddThing(TSysObjectList& list, int id) {
    auto t = std::make_unique<TThing>();
    t->SetId(id);
    return list.Add(std::move(t));
}
} // namespace

// Small ids are found by index, others through the hash: every id is found, whichever way, also
// after objects before and after it went and came.
TEST(SysObjectList, FindsEveryIdSmallOrLargeAfterRemovals) {
    TSysObjectList list;
    std::map<int, TCustomSysObject*> present;
    auto add = [&](int id) { present[id] = AddThing(list, id); };
    // Dropping the result of Remove frees the object, so the map entry is erased at once to keep
    // no dangling pointer. The id is taken by value, since the last loop passes the key of the
    // very entry erased here.
    auto remove = [&](int id) {
        list.Remove(present.at(id));
        present.erase(id);
    };
    const std::vector<int> ids = {1, 2, 3, 0, -4, 5000, 2000000000, 7, 1100, 6};
    for (int id : ids)
        add(id);
    remove(2);
    remove(5000);
    remove(-4);
    remove(3);
    // 2 and 5000 return as new objects while 3 and -4 stay away, so a lookup has to give the new
    // pointer and not the one from before.
    add(2);
    add(5000);
    // Besides the ten ids used above, this asks for ids that were never added. Neighbours such as
    // 4999 and 5001 beside 5000 must give null, not the nearest object.
    for (int id : {1, 2, 3, 0, -4, 5000, 2000000000, 7, 1100, 6, 4, 8, 4999, 5001, -1, 1999999999}) {
        const auto it = present.find(id);
        EXPECT_EQ(list.FindById(id), it == present.end() ? nullptr : it->second) << id;
    }
    // Empties the list from the smallest id up, 0 first and 2000000000 last, and asks for all ten
    // ids after each step, so a removal that disturbs the place of another object shows up at
    // once.
    while (!present.empty()) {
        remove(present.begin()->first);
        for (int id : ids) {
            const auto it = present.find(id);
            EXPECT_EQ(list.FindById(id), it == present.end() ? nullptr : it->second) << id;
        }
    }
}

// An id that came before the list had grown to it is found also once the list has grown past it,
// and still is after a Clear and a fresh load in another order.
TEST(SysObjectList, AnIdStaysFoundWhenTheListGrowsPastIt) {
    TSysObjectList list;
    std::map<int, TCustomSysObject*> present;
    auto add = [&](int id) { present[id] = AddThing(list, id); };
    // The second round uses the same list, so an id that Clear left behind would make the same Add
    // fail as a duplicate.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int id : {5000, 40000, -3})
            add(id);
        // 5000 is passed over because it is in the list already and a second one would throw.
        for (int id = 1; id <= 6000; ++id)
            if (id != 5000) add(id);
        for (int id : {5000, 40000, -3, 1, 4999, 5001, 6000})
            EXPECT_EQ(list.FindById(id), present.at(id)) << id;
        EXPECT_EQ(list.FindById(6001), nullptr);
        EXPECT_EQ(list.FindById(0), nullptr);
        auto duplicate = std::make_unique<TThing>();
        duplicate->SetId(5000);
        EXPECT_THROW(list.Add(std::move(duplicate)), EBugCheckError);
        // After the refused duplicate one removal is enough to make 5000 unknown, so the refused
        // object left no trace in the list.
        list.Remove(present.at(5000));
        present.erase(5000);
        EXPECT_EQ(list.FindById(5000), nullptr);
        list.Clear();
        present.clear();
        EXPECT_EQ(list.FindById(1), nullptr);
        EXPECT_EQ(list.FindById(40000), nullptr);
    }
}

// The walks by class keep their answer for runs of one class: runs that alternate, a subclass
// among its base class's objects and a class of another tree are each sorted right.
TEST(SysObjectList, WalksByClassOverAlternatingRuns) {
    struct TStranger : TCustomSysObject {
        std::unique_ptr<TCustomSysObject> CreateInstance() const override {
            return std::make_unique<TStranger>();
        }
        QString ClassObjectType() const override { return QStringLiteral("Stranger"); }
    };
    TSysObjectList list;
    // One letter for each object, with ids from 1: t is TThing, o is TOther, s is TStranger. That
    // makes 3, 4, 7 and 9 TOther, and 5 and 8 the strangers that both walks leave out.
    const char* kinds = "ttoostoso";
    for (int i = 0; kinds[i]; ++i) {
        std::unique_ptr<TCustomSysObject> o;
        if (kinds[i] == 't') o = std::make_unique<TThing>();
        if (kinds[i] == 'o') o = std::make_unique<TOther>();
        if (kinds[i] == 's') o = std::make_unique<TStranger>();
        o->SetId(i + 1);
        list.Add(std::move(o));
    }
    std::vector<int> things, others;
    list.ForEach<TThing>([&](TThing* t) { things.push_back(t->Id()); });
    list.ForEach<TOther>([&](TOther* o) { others.push_back(o->Id()); });
    EXPECT_EQ(things, (std::vector<int>{1, 2, 3, 4, 6, 7, 9}));
    EXPECT_EQ(others, (std::vector<int>{3, 4, 7, 9}));
    // One filter is asked about a TOther, a TThing and a TOther again, so an answer remembered
    // from the object before must not be reused when the class changes.
    TSysObjectFilter<TOther> filter;
    EXPECT_EQ(filter(nullptr), nullptr);
    EXPECT_EQ(filter(list.FindById(3)), list.FindById(3));
    EXPECT_EQ(filter(list.FindById(1)), nullptr);
    EXPECT_EQ(filter(list.FindById(4)), list.FindById(4));
}

TEST(SysObjectList, FindsByIdNameAndClass) {
    TSysObjectList list;
    // Added out of order, so the position in the list does not match the id. Only id 2 is a
    // TOther.
    for (int id : {3, 1, 2}) {
        std::unique_ptr<TThing> t = id == 2 ? std::make_unique<TOther>() : std::make_unique<TThing>();
        t->SetId(id);
        t->SetName(QStringLiteral("n%1").arg(id));
        list.Add(std::move(t));
    }
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.FindById(2)->Name(), QStringLiteral("n2"));
    EXPECT_EQ(list.FindById(4), nullptr);
    EXPECT_EQ(list.FindByName(QStringLiteral("n3"))->Id(), 3);
    EXPECT_EQ(list.FindByName(QStringLiteral("n3"), QStringLiteral("Other")), nullptr);
    EXPECT_EQ(list.FindById(1)->ObjectType(), QStringLiteral("Thing"));
    std::vector<int> others;
    list.ForEach<TOther>([&](TOther* o) { others.push_back(o->Id()); });
    EXPECT_EQ(others, std::vector<int>{2});
    // With 1, 2 and 3 taken the next id is 4, although 3 was added first.
    EXPECT_EQ(list.GenId(), 4);

    auto duplicate = std::make_unique<TThing>();
    duplicate->SetId(1);
    EXPECT_THROW(list.Add(std::move(duplicate)), EBugCheckError);
    // The list finds objects by id, so the id of an object inside it is fixed.
    EXPECT_THROW(list.FindById(1)->SetId(10), EBugCheckError);

    list.Lock();
    list.Lock(); // a walk may call code that locks again
    list.Release();
    list.Release();
}

TEST(WorkingCopy, StoresOnlyRealChangesAndCancelPutsItBack) {
    TThing original;
    original.SetId(5);
    original.SetName(QStringLiteral("Uks"));
    original.SetValue(10);
    TStore store;
    auto copyOwned = original.CreateWorkingCopy(&store);
    // A plain pointer for the TThing methods; copyOwned keeps the ownership.
    auto* copy = static_cast<TThing*>(copyOwned.get());
    EXPECT_EQ(copy->Id(), 5);
    EXPECT_EQ(copy->Name(), QStringLiteral("Uks"));
    EXPECT_EQ(copy->Value(), 10);
    EXPECT_TRUE(copy->IsWorkingCopy());

    copy->BeginChanges();
    // The value is 10 already, so SetValue returns before it reports a change and the bracket has
    // nothing to store.
    copy->SetValue(10);
    copy->EndChanges();
    EXPECT_TRUE(store.stored.empty());

    copy->BeginChanges();
    copy->SetValue(11);
    copy->EndChanges();
    ASSERT_EQ(store.stored.size(), 1u);
    EXPECT_EQ(store.stored[0], std::make_pair(11, SysObjectAction::Changed));
    EXPECT_EQ(original.Value(), 10); // the original changes when the service reports it back

    // The refusal leaves EndChanges as an exception with both edits still in the copy, and
    // CancelChanges takes them back. The value returns to 11, the last one stored, and not to the
    // 10 of the original.
    store.refuse = true;
    copy->BeginChanges();
    copy->SetValue(12);
    copy->SetName(QStringLiteral("Muu"));
    EXPECT_THROW(copy->EndChanges(), EVeskoraReplyError);
    copy->CancelChanges();
    EXPECT_EQ(copy->Value(), 11);
    EXPECT_EQ(copy->Name(), QStringLiteral("Uks"));
    EXPECT_EQ(copy->ChangeCount(), 0);
    EXPECT_FALSE(copy->Modified());
}

TEST(WorkingCopy, AnEmptyChangeBracketCountsAsAChange) {
    TThing original;
    TStore store;
    auto copy = original.CreateWorkingCopy(&store);
    // The outer bracket alone stores nothing; it is the inner pair that counts as the change, even
    // without an assignment in it.
    copy->BeginChanges();
    copy->DoBeforeChange();
    copy->DoAfterChange();
    copy->EndChanges();
    EXPECT_EQ(store.stored.size(), 1u);
}
