#include "platform/toolkit/Controls.h"

#include <algorithm>

#include "platform/toolkit/WindowSystem.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr)
    owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr)
    owner_->Remove(this);
}

void TComponent::DestroyComponents() {
  while (!components_.empty())
    delete components_.back();  // each removes itself
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end())
    components_.erase(it);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* component : components_) {
    if (component->Name() == name)
      return component;
  }
  return nullptr;
}

TControl::~TControl() {
  SetParent(nullptr);
  TheWindowSystem().ControlDestroyed(*this);
}

TWinControl::~TWinControl() {
  for (TControl* child : controls_)
    child->parent_ = nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent)
    return;
  if (parent_ != nullptr) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_ != nullptr)
    parent_->controls_.push_back(this);
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible)
    return;
  visible_ = visible;
  Changed(ControlChange::Visible);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled)
    return;
  enabled_ = enabled;
  Changed(ControlChange::Enabled);
}

void TControl::SetCaption(std::string caption) {
  if (caption_ == caption)
    return;
  caption_ = std::move(caption);
  Changed(ControlChange::Caption);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_)
    return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed(ControlChange::Bounds);
}

void TControl::Changed(ControlChange change) {
  TheWindowSystem().ControlChanged(*this, change);
}
