#pragma once

// Forward declarations of the runtime's objects, for headers that only pass them on.
namespace kpm {
class DTMContext;
class DataSet;
class Dictionary;
class GuiManager;
class UserInfo;
class PropertyBag;
class CommunicationManager;
class OnlineParameterHandler;
class HARTTransaction;
class IPrivateDataElement;
class IPrivateDataModel;
class IPrivateProcess;
class IPrivateGUI;
class XmlSupport;
} // namespace kpm
