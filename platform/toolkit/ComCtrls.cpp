#include "platform/toolkit/ComCtrls.h"

TListItem::TListItem(TListView* owner) : owner_(owner) {
  subItems_.SetOnChange([this] { owner_->RowsChanged(); });
}

void TListItem::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  owner_->RowsChanged();
}

TListItem* TListItems::Add() {
  items_.push_back(std::make_unique<TListItem>(owner_));
  owner_->RowsChanged();
  return items_.back().get();
}

int TListItems::IndexOf(const TListItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item)
      return static_cast<int>(i);
  }
  return -1;
}

TListView::TListView(TComponent* owner) : TWinControl(owner), items_(this) {}

TListItem* TListView::Selected() const {
  if (selectedIndex_ < 0 || selectedIndex_ >= items_.Count())
    return nullptr;
  return items_.Item(selectedIndex_);
}

void TListView::SetSelectedIndex(int index) {
  if (index < -1 || index >= items_.Count())
    index = -1;
  if (index == selectedIndex_)
    return;
  selectedIndex_ = index;
  Changed(ControlChange::Selection);
}
