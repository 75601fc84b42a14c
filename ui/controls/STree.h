// A generic tree of values with first/last child and sibling links. The tree control (and the
// tree box) hand its node pointers out as item handles.
#pragma once

namespace ZeDiruvu {

template <typename T> struct CSTreeNode {
    CSTreeNode* parent = nullptr;
    CSTreeNode* firstChild = nullptr;
    CSTreeNode* lastChild = nullptr;
    CSTreeNode* prevSibling = nullptr;
    CSTreeNode* nextSibling = nullptr;
    T value{};
};

template <typename T> class CSTree {
public:
    using Node = CSTreeNode<T>;

    CSTree() = default;
    CSTree(const CSTree&) = delete;
    CSTree& operator=(const CSTree&) = delete;
    virtual ~CSTree() { DeleteAll(); }

    Node* GetFirst() const { return m_first; }
    Node* GetLast() const { return m_last; }

    // Links a new node under `parent` (NULL: top level) after `after` (NULL: as the first child;
    // the last child or any node not under `parent` is the caller's to avoid).
    Node* Insert(Node* parent, Node* after, T value) {
        Node* node = new Node;
        node->value = value;
        node->parent = parent;
        Node*& first = parent ? parent->firstChild : m_first;
        Node*& last = parent ? parent->lastChild : m_last;
        if (!after) {
            node->nextSibling = first;
            if (first)
                first->prevSibling = node;
            else
                last = node;
            first = node;
        } else {
            node->prevSibling = after;
            node->nextSibling = after->nextSibling;
            if (after->nextSibling)
                after->nextSibling->prevSibling = node;
            else
                last = node;
            after->nextSibling = node;
        }
        return node;
    }

    // Unlinks `node` and deletes it with its whole subtree, handing every value to FreeValue.
    // Iterative, so a deep chain cannot exhaust the stack.
    virtual void DeleteNode(Node* node) {
        if (!node)
            return;
        Node*& first = node->parent ? node->parent->firstChild : m_first;
        Node*& last = node->parent ? node->parent->lastChild : m_last;
        if (node->prevSibling)
            node->prevSibling->nextSibling = node->nextSibling;
        else
            first = node->nextSibling;
        if (node->nextSibling)
            node->nextSibling->prevSibling = node->prevSibling;
        else
            last = node->prevSibling;
        node->parent = nullptr;
        node->prevSibling = node->nextSibling = nullptr;
        Node* current = node;
        while (current) {
            if (current->firstChild) {
                current = current->firstChild;
                continue;
            }
            Node* parent = current->parent;
            Node* next = current->nextSibling;
            if (current == node) {
                parent = nullptr;
                next = nullptr;
            }
            if (parent && parent->firstChild == current)
                parent->firstChild = next;
            FreeValue(current->value);
            delete current;
            current = next ? next : parent;
        }
    }

    void DeleteAll() {
        while (m_first)
            DeleteNode(m_first);
    }

protected:
    virtual void FreeValue(T) {}

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
};

} // namespace ZeDiruvu
