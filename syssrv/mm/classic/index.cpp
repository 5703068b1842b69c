// The search index of a heap's segment lists (mm.h tells what it answers).
// Each list's tree is a treap in list order: a node's left subtree holds
// the descriptors before it, its right subtree those after it, and its
// priority (a hash of its address) is never below its children's. Every
// change of a list (links.cpp) is made in its tree too, so the tree holds
// exactly the list's descriptors in the list's order; the walk still
// confirms each descriptor it is led to before it uses it.
#include "mm/mm.h"

namespace mm {

namespace {

using Node = DescriptorLinks;

uint32_t Priority(const Node *n) {
    uint32_t x = Addr(n);
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

uint32_t MaxOf(const Node *n) { return n != nullptr ? n->maxKey : 0; }

void Recount(Node *n) {
    uint32_t m = n->key;
    if (MaxOf(n->left) > m) m = MaxOf(n->left);
    if (MaxOf(n->right) > m) m = MaxOf(n->right);
    n->maxKey = m;
}

// Recounts from n up to the top, stopping where nothing changes.
void RecountUp(Node *n) {
    for (; n != nullptr; n = n->up) {
        const uint32_t before = n->maxKey;
        Recount(n);
        if (n->maxKey == before) return;
    }
}

// All of a before all of b.
Node *Merge(Node *a, Node *b) {
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    if (Priority(a) >= Priority(b)) {
        Node *right = Merge(a->right, b);
        a->right = right;
        right->up = a;
        Recount(a);
        return a;
    }
    Node *left = Merge(a, b->left);
    b->left = left;
    left->up = b;
    Recount(b);
    return b;
}

// The leftmost node of the subtree whose key is above `room` (its maxKey
// must be).
Node *Leftmost(Node *n, uint32_t room) {
    for (;;) {
        if (MaxOf(n->left) > room)
            n = n->left;
        else if (n->key > room)
            return n;
        else
            n = n->right;
    }
}

Node *RootLinks(MemService *ms, SegmentHeader *root) { return LinksOf(ms, DescriptorOf(root)); }

// The node of a descriptor about to join or leave a list's tree; null
// (with the tree given up) when the list's tree cannot hold it.
Node *NodeFor(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d, Node **top) {
    Node *rootLinks = RootLinks(ms, root);
    if (rootLinks == nullptr || rootLinks->unindexed[smallBlock]) return nullptr;
    Node *n = LinksOf(ms, d);
    if (n == nullptr) {
        DropSearchTree(ms, root, smallBlock);
        return nullptr;
    }
    *top = rootLinks;
    return n;
}

void Reset(Node *n, SegmentDesc *d) {
    n->up = n->left = n->right = nullptr;
    n->descriptor = d;
    n->key = n->maxKey = SearchKey(d);
}

}  // namespace

DescriptorLinks *SearchTree(MemService *ms, SegmentHeader *root, bool smallBlock) {
    Node *rootLinks = RootLinks(ms, root);
    if (rootLinks == nullptr || rootLinks->unindexed[smallBlock] || !rootLinks->built[smallBlock])
        return nullptr;
    return rootLinks;
}

void DropSearchTree(MemService *ms, SegmentHeader *root, bool smallBlock) {
    if (Node *rootLinks = RootLinks(ms, root)) {
        rootLinks->unindexed[smallBlock] = true;
        rootLinks->built[smallBlock] = false;
        rootLinks->trees[smallBlock] = nullptr;
    }
}

namespace {

// Makes the tree of a list that has grown long, from the list itself.
void Build(MemService *ms, SegmentHeader *root, bool smallBlock, Node *top) {
    Node *tree = nullptr;
    uint32_t count = 0;
    for (SegmentDesc *d = *SegmentListOf(root, smallBlock); d != nullptr;
         d = reinterpret_cast<SegmentDesc *>(d->next)) {
        Node *n = LinksOf(ms, d);
        if (n == nullptr || ++count > top->listed[smallBlock]) {
            DropSearchTree(ms, root, smallBlock);  // not the list that was made
            return;
        }
        Reset(n, d);
        tree = Merge(tree, n);
        tree->up = nullptr;
    }
    if (count != top->listed[smallBlock]) {
        DropSearchTree(ms, root, smallBlock);
        return;
    }
    top->trees[smallBlock] = tree;
    top->built[smallBlock] = true;
}

// Gives up the tree of a list that has become short: its nodes are left
// out of every tree.
void Unbuild(Node *top, bool smallBlock) {
    for (Node *n = top->trees[smallBlock]; n != nullptr;) {
        if (n->left != nullptr) {
            n = n->left;
        } else if (n->right != nullptr) {
            n = n->right;
        } else {
            Node *up = n->up;
            if (up != nullptr) (up->left == n ? up->left : up->right) = nullptr;
            n->up = nullptr;
            n->descriptor = nullptr;
            n = up;
        }
    }
    top->trees[smallBlock] = nullptr;
    top->built[smallBlock] = false;
}

}  // namespace

bool InSearchTree(MemService *ms, const SegmentDesc *d) {
    const Node *n = LinksOf(ms, d);
    return n != nullptr && n->descriptor == d;
}

SegmentDesc *ListedBefore(MemService *ms, const SegmentDesc *d) {
    const Node *n = LinksOf(ms, d);
    if (n == nullptr || n->descriptor != d || d->base == 0) return nullptr;
    SegmentDesc *before = n->previous;
    return before != nullptr && before->base != 0 && before->next == Addr(d) ? before : nullptr;
}

SegmentDesc *NextAbove(MemService *ms, SegmentDesc *d, uint32_t room) {
    Node *n = LinksOf(ms, d);
    if (n == nullptr) return nullptr;
    if (MaxOf(n->right) > room) return Leftmost(n->right, room)->descriptor;
    for (Node *from = n, *up = n->up; up != nullptr; from = up, up = up->up) {
        if (up->left != from) continue;
        if (up->key > room) return up->descriptor;
        if (MaxOf(up->right) > room) return Leftmost(up->right, room)->descriptor;
    }
    return nullptr;
}

void RefreshSearchKey(MemService *ms, SegmentDesc *d) {
    Node *n = LinksOf(ms, d);
    if (n == nullptr || n->descriptor != d) return;
    const uint32_t key = SearchKey(d);
    if (n->key == key) return;
    n->key = key;
    RecountUp(n);
}

void TreePush(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d, bool front) {
    Node *top = RootLinks(ms, root);
    if (top == nullptr || top->unindexed[smallBlock]) return;
    ++top->listed[smallBlock];
    if (!top->built[smallBlock]) {
        if (top->listed[smallBlock] >= kTreeFrom) Build(ms, root, smallBlock, top);
        return;
    }
    Node *n = NodeFor(ms, root, smallBlock, d, &top);
    if (n == nullptr) return;
    Reset(n, d);
    Node *tree = front ? Merge(n, top->trees[smallBlock]) : Merge(top->trees[smallBlock], n);
    tree->up = nullptr;
    top->trees[smallBlock] = tree;
}

void TreeRemove(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d) {
    Node *top = RootLinks(ms, root);
    if (top == nullptr || top->unindexed[smallBlock]) return;
    --top->listed[smallBlock];
    if (!top->built[smallBlock]) return;
    Node *n = NodeFor(ms, root, smallBlock, d, &top);
    if (n == nullptr) return;
    if (n->descriptor != d) {  // not a node of any tree
        DropSearchTree(ms, root, smallBlock);
        return;
    }
    Node *parent = n->up;
    Node *joined = Merge(n->left, n->right);
    if (joined != nullptr) joined->up = parent;
    if (parent == nullptr) {
        top->trees[smallBlock] = joined;
    } else {
        if (parent->left == n)
            parent->left = joined;
        else
            parent->right = joined;
        RecountUp(parent);
    }
    n->up = n->left = n->right = nullptr;
    n->descriptor = nullptr;
    if (top->listed[smallBlock] < kTreeUntil) Unbuild(top, smallBlock);
}

bool TreeEndsList(DescriptorLinks *tree, bool smallBlock) {
    Node *n = tree->trees[smallBlock];
    if (n == nullptr) return false;
    while (n->right != nullptr) n = n->right;
    return n->descriptor->next == 0 && n->descriptor->base != 0;
}

}  // namespace mm
