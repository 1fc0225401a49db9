/*
 * Keeps a tree of components in which an owner deletes what it owns, and tells linked components
 * when one of them goes. Constructing with an owner inserts the component there. On destruction,
 * Destroying notifies the linked components and the owner first, then the owned ones are deleted,
 * and last the component leaves its owner's list.
 */
#include "component.h"

#include <algorithm>

namespace toolkit {
namespace {

void Erase(std::vector<TComponent*>& list, TComponent* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void TPersistent::Assign(const TPersistent& Source) {
  throw EConvertError("Cannot assign a " + Source.ClassName() + " to a " + ClassName());
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Owned components go last-created first; each removes itself from the list.
  while (!components_.empty()) delete components_.back();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::EndLoading() {
  // Cleared first, so Loaded already sees loading as finished.
  loading_ = false;
  Loaded();
}

// The link is stored on both sides, so whichever component goes first can tell the other; the
// searches keep a repeated call from adding it twice.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end())
    freeNotifies_.push_back(AComponent);
  if (std::find(AComponent->freeNotifies_.begin(), AComponent->freeNotifies_.end(), this) ==
      AComponent->freeNotifies_.end())
    AComponent->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  Erase(freeNotifies_, AComponent);
  Erase(AComponent->freeNotifies_, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove) Erase(freeNotifies_, AComponent);
}

void TComponent::Destroying() {
  // A second call does nothing, such as the destructor's after an earlier explicit one.
  if (destroying_) return;
  destroying_ = true;
  // Copy: a notified component may ask to be forgotten while we walk.
  const std::vector<TComponent*> notified = freeNotifies_;
  freeNotifies_.clear();
  for (TComponent* other : notified) {
    Erase(other->freeNotifies_, this);
    other->Notification(this, TOperation::opRemove);
  }
  // An owner that was also linked has been told in the loop above and is not told twice.
  if (owner_ && std::find(notified.begin(), notified.end(), owner_) == notified.end())
    owner_->Notification(this, TOperation::opRemove);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  components_.push_back(AComponent);
  AComponent->owner_ = this;
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  Erase(components_, AComponent);
  AComponent->owner_ = nullptr;
}

}  // namespace toolkit
