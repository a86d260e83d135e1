/*
 * Keeps the item texts of a thumbnail grid beside a parallel list of selected flags, a running
 * count of selected items, the current item and the caret. SetItems and Clear rebuild both lists,
 * reset the indices and then emit ItemsReset. Add appends to both lists and emits ItemsChanged, so
 * FSelected keeps one flag per item.
 */
#include "Printing/browser/ThumbItemList.h"

#include "platform/Exceptions.h"
#include "platform/Paths.h"

TThumbItemList::TThumbItemList(QObject* AOwner) : QObject(AOwner) {}

TThumbItemList::~TThumbItemList() = default;

QString TThumbItemList::Item(int Index) const {
  // Any index outside 0..Count()-1 gives an empty string, which FullName then returns unchanged.
  return Index >= 0 && Index < Count() ? FItems.at(Index) : QString();
}

void TThumbItemList::SetItems(const QStringList& Items) {
  FItems = Items;
  FSelected = QList<bool>(FItems.size(), false);
  FSelCount = 0;
  FItemIndex = -1;
  FCaretIndex = 0;
  Q_EMIT ItemsReset();
}

void TThumbItemList::Add(const QString& Item) {
  FItems.append(Item);
  FSelected.append(false);
  Q_EMIT ItemsChanged();
}

void TThumbItemList::Clear() { SetItems({}); }

void TThumbItemList::SetDirectory(const QString& Value) {
  if (Value == FDirectory) return;
  FDirectory = Value;
  Q_EMIT ItemsReset();
}

QString TThumbItemList::FullName(int Index) const {
  const QString text = Item(Index);
  if (FDirectory.isEmpty() || text.isEmpty()) return text;
  return Paths::WithTrailingSlash(FDirectory) + text;
}

bool TThumbItemList::Selected(int Index) const { return Index >= 0 && Index < Count() && FSelected.at(Index); }

void TThumbItemList::SetSelected(int Index, bool Value) {
  if (Index < 0 || Index >= Count()) throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
  // Returning early on an unchanged flag keeps FSelCount exact: selecting an already selected item
  // would otherwise count it twice.
  if (FSelected.at(Index) == Value) return;
  FSelected[Index] = Value;
  FSelCount += Value ? 1 : -1;
}

void TThumbItemList::ClearSelection() {
  FSelected.fill(false);
  FSelCount = 0;
}

void TThumbItemList::SetItemIndex(int Value) { FItemIndex = Value >= 0 && Value < Count() ? Value : -1; }

// An out-of-range caret falls back to 0, not to -1 as the current item does, even on an empty
// list.
void TThumbItemList::SetCaretIndex(int Value) { FCaretIndex = Value >= 0 && Value < Count() ? Value : 0; }
