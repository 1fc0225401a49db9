// Component base: an owner that destroys what it owns, a name, a loading
// state and removal notices. Plain C++, no GUI.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace toolkit {

// Raised when an object is assigned from one of an unrelated class.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An object that can take the state of another of its class.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual std::string ClassName() const = 0;
  // The default refuses: "Cannot assign a <Source> to a <this>".
  virtual void Assign(const TPersistent& Source);
};

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  // A component with an owner must live on the heap: the owner deletes it.
  explicit TComponent(TComponent* AOwner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& AName) { name_ = AName; }

  // While loading, stored property values are being read into the component;
  // EndLoading clears the state and runs the end-of-loading step.
  bool Loading() const { return loading_; }
  void BeginLoading() { loading_ = true; }
  void EndLoading();

  // Asks this component to tell `AComponent` (through Notification with
  // opRemove) when it goes away; the request is mutual, so whichever of the
  // two goes first tells the other.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

 protected:
  // The end-of-loading step.
  virtual void Loaded() {}
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Tells every component that asked for a removal notice, and the owner.
  // Runs once; a derived destructor calls it early when the notified
  // components still need its members (the base destructor calls it anyway).
  void Destroying();

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  std::string name_;
  bool loading_ = false;
  bool destroying_ = false;
};

}  // namespace toolkit
