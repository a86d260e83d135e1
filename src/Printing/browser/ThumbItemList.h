#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The list of picture files a thumbnail grid shows: the item texts, a
// selected flag per item, the current item and the caret. When a folder is
// set the texts are names inside it; otherwise they are full names.
class TThumbItemList : public QObject {
  Q_OBJECT

public:
  explicit TThumbItemList(QObject* AOwner = nullptr);
  ~TThumbItemList() override;

  int Count() const { return int(FItems.size()); }
  const QStringList& Items() const { return FItems; }
  QString Item(int Index) const;
  // Replaces every item: nothing selected, no current item.
  void SetItems(const QStringList& Items);
  void Add(const QString& Item);
  void Clear();

  // The folder the item texts are relative to (empty: texts are full names).
  const QString& Directory() const { return FDirectory; }
  void SetDirectory(const QString& Value);
  // The item's full name: the folder with a trailing "/" in front of the text.
  QString FullName(int Index) const;

  bool Selected(int Index) const;
  // Raises an Exception for an index outside the list.
  virtual void SetSelected(int Index, bool Value);
  int SelCount() const { return FSelCount; }
  void ClearSelection();

  // The current item, -1 for none; values outside the list become -1.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  int CaretIndex() const { return FCaretIndex; }
  void SetCaretIndex(int Value);

Q_SIGNALS:
  // Every item was replaced (a new folder, a refresh, an empty list).
  void ItemsReset();
  // Items were added.
  void ItemsChanged();

private:
  QStringList FItems;
  QList<bool> FSelected;
  QString FDirectory;
  int FSelCount = 0;
  int FItemIndex = -1;
  int FCaretIndex = 0;
};
