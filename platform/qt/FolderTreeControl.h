// The folder dialog's tree (class "SysTreeView32" here): the folders under one root, the root
// itself its only top item. Nothing above or beside the root is shown, and a symbolic link is
// shown (so that it can be chosen and refused) but never opened, so no item leads outside the
// root. A change of the current folder is TVN_SELCHANGEDW to the dialog.
#pragma once

#include "ControlAdapter.h"

#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace plat::qt {

// `path` is `root` or lies below it (both absolute and lexically normal).
bool IsWithinFolder(const QString& path, const QString& root);
// A folder between `root` and `path` (both excluded) is a symbolic link: `path` lies outside.
bool IsBelowLink(const QString& path, const QString& root);

class FolderTreeControl final : public ControlAdapter {
public:
    explicit FolderTreeControl(HWND hwnd);
    QWidget* Widget() override { return &m_view; }

    // The tree's root: an existing folder, taken as its canonical path (the whole file system
    // when it is none); the root is then current.
    void SetRoot(const QString& root);
    const QString& Root() const { return m_root; }
    // Makes `path` current, opening the folders above it; false when the tree has no such folder.
    bool Select(const QString& path);
    void ClearSelection();
    // The current folder's path; empty when there is none.
    QString Selected() const;

private:
    class RootFilter final : public QSortFilterProxyModel {
    public:
        explicit RootFilter(const FolderTreeControl& tree) : m_tree(tree) {}
        bool hasChildren(const QModelIndex& parent) const override;
        bool canFetchMore(const QModelIndex& parent) const override;

    protected:
        bool filterAcceptsRow(int row, const QModelIndex& sourceParent) const override;

    private:
        bool IsLink(const QModelIndex& index) const;
        const FolderTreeControl& m_tree;
    };

    QFileSystemModel m_model;
    RootFilter m_filter{*this};
    QTreeView m_view;
    QString m_root = QStringLiteral("/");
};

} // namespace plat::qt
