#pragma once

#include <QHash>
#include <QList>

#include <utility>

// Two writers' versions of one list of items that each carry an identity,
// both changed from the same earlier version (the base): what each changed
// is kept. For an item both changed, each in its own way, "ours" wins and
// the merge says so, for the caller to keep the other version findable.
namespace tovalit::threewaymerge {

template <typename Item>
struct MergedList {
    QList<Item> items;
    // Some item was changed (or removed) by both, differently.
    bool conflicted = false;
};

// How two versions of an item are compared and put together. Here an item
// is its whole value; a list whose items also carry what mere use changes
// (a count, a last-used time) gives a policy of its own, so that two
// writers using the same item never conflict over it.
template <typename Item>
struct WholeItems {
    // Equal in everything a writer decides.
    static bool sameContent(const Item &left, const Item &right) { return left == right; }
    // `content`, the side whose decisions are kept, with what use changed
    // on either side since `base` (absent when neither had it before).
    static Item combined(const Item * /*base*/, const Item & /*theirs*/, const Item & /*ours*/,
                         const Item &content) {
        return content;
    }
};

// Ours in their order, each as the merge resolves it, then the items only
// theirs added, in their order. An item removed by one side and left alone
// by the other is gone; one removed by one side and changed by the other
// is a conflict. With a duplicated identity the first item counts.
template <typename Item, typename IdOf, typename Fields = WholeItems<Item>>
MergedList<Item> mergeById(const QList<Item> &base, const QList<Item> &theirs,
                           const QList<Item> &ours, IdOf idOf, Fields fields = {}) {
    using Key = std::decay_t<decltype(idOf(std::declval<const Item &>()))>;
    const auto index = [&idOf](const QList<Item> &items) {
        QHash<Key, const Item *> byId;
        for (const Item &item : items) {
            if (!byId.contains(idOf(item)))
                byId.insert(idOf(item), &item);
        }
        return byId;
    };
    const QHash<Key, const Item *> baseById = index(base);
    const QHash<Key, const Item *> theirsById = index(theirs);
    const QHash<Key, const Item *> oursById = index(ours);
    // Left as it was, apart from use.
    const auto unchanged = [&fields](const Item *before, const Item &item) {
        return before && fields.sameContent(*before, item);
    };

    MergedList<Item> merged;
    for (const Item &our : ours) {
        const Key key = idOf(our);
        if (oursById.value(key) != &our)
            continue;
        const Item *before = baseById.value(key);
        const Item *their = theirsById.value(key);
        if (!their) {
            if (unchanged(before, our))
                continue; // they removed it, we left it alone
            merged.conflicted = merged.conflicted || before;
            merged.items.append(our);
        } else if (unchanged(before, our)) {
            merged.items.append(fields.combined(before, *their, our, *their));
        } else {
            merged.conflicted = merged.conflicted ||
                                !(fields.sameContent(*their, our) || unchanged(before, *their));
            merged.items.append(fields.combined(before, *their, our, our));
        }
    }
    for (const Item &their : theirs) {
        const Key key = idOf(their);
        if (theirsById.value(key) != &their || oursById.contains(key))
            continue;
        const Item *before = baseById.value(key);
        if (!before)
            merged.items.append(their); // they added it
        else if (!unchanged(before, their))
            merged.conflicted = true; // we removed what they changed
    }
    return merged;
}

// One value that is not merged further: ours when we changed it, else
// theirs.
template <typename Value>
Value mergeWhole(const Value &base, const Value &theirs, const Value &ours) {
    return ours == base ? theirs : ours;
}

} // namespace tovalit::threewaymerge
