/*
 * Holds the reference data that the decoder tests run over: three fixed lists of events, one per
 * family, and a function that joins them into a single vector. A test loops over the rows, uses
 * the id as the position in the decoder table and compares the decoded class and the listed type
 * with the name. The lists are written by hand and not derived from the table, so a decoder at the
 * wrong position shows up as a mismatch. They are constant, and each caller of the joining
 * function gets a vector of its own.
 */
#pragma once

// The events of the messaging, contact and service-catalogue families: id, name and
// the number of slots their tables have on the wire.

#include <string_view>
#include <vector>

namespace family {

// A plain aggregate, so the rows below are filled by position: id, name, slot count. Changing the
// order of the fields would break or silently change every row.
struct FamilyEvent
{
    int id;
    // The event's name without the trailing T of its object class; the tests add that letter
    // before they compare it with className(). The view points at a string literal, which lives as
    // long as the program, so copying rows is cheap and leaves no dangling view.
    std::string_view name;
    // Counts the vtable entries a table declares, not the fields a given object fills, and slot 0
    // with the event id is included. It is therefore the highest slot number plus one:
    // GetMutedEntriesResultEvent has its flag in slot 3 and so 4 slots. MuteAllEvent has 2,
    // although a default object fills only slot 0.
    int slotCount;
};

// The rows are grouped by subject and not sorted by id: 154 is followed by 163, and later 186 by
// 97. Finding an id therefore takes a linear search. Being inline, the list is one object shared
// by all sources that include the header. The decoder table test pins its size at 44, so adding or
// removing a row means changing that number too.
inline const std::vector<FamilyEvent> kMessagingEvents{
    // Conversations and messages.
    {62, "SendMessageEvent", 3},
    {63, "SendMessageResultEvent", 3},
    {66, "GetConversationListEvent", 6},
    {67, "GetConversationListResultEvent", 4},
    {68, "NewMessageEvent", 3},
    {69, "GetConversationEvent", 7},
    {70, "GetConversationResultEvent", 3},
    {71, "DeRegisterForConversationEvent", 3},
    {72, "ConversationMetaDataUpdateEvent", 4},
    {73, "GetConversationListSnapshotFinishedEvent", 2},
    {96, "MessageStatusUpdateEvent", 4},
    {106, "GetConversationResultAsyncEvent", 4},
    {107, "NewMissedMessagesEvent", 4},
    {117, "GetConversationListEntryEvent", 4},
    {118, "GetConversationListEntryResultEvent", 4},
    {154, "MessageIdUpdateEvent", 4},
    // Message queries by category and tag, and the filtered messages of a registration.
    {163, "RegisterForEventsEvent", 3},
    {164, "RegisterForEventsResultEvent", 3},
    {165, "NewFilteredMessageEvent", 4},
    {166, "NewFilteredResponseEvent", 4},
    {167, "GetMessagesByCategoryEvent", 7},
    {168, "GetMessagesByCategoryResultEvent", 3},
    {169, "GetMessagesByTagEvent", 7},
    {170, "GetMessagesByTagResultEvent", 3},
    {185, "GetMessagesByCategoryResultAsyncEvent", 4},
    {186, "GetMessagesByTagResultAsyncEvent", 4},
    // Responses: they travel as messages.
    {97, "SendResponseEvent", 3},
    {98, "SendResponseResultEvent", 3},
    {99, "NewResponseEvent", 3},
    {100, "ResponseReadEvent", 3},
    {101, "ResponseReadResultEvent", 2},
    {102, "GetUnreadResponsesEvent", 2},
    {103, "GetUnreadResponsesResultEvent", 3},
    {151, "ResponseStatusUpdateEvent", 5},
    {155, "ResponseIdUpdateEvent", 5},
    // The chat's state, migration, acknowledgement and read receipts.
    {80, "ChatNotInitialisedEvent", 2},
    {82, "AcknowledgeEvent", 2},
    {83, "ChatInitialisedEvent", 2},
    {84, "IsChatInitialisedEvent", 2},
    {85, "MessageReadEvent", 3},
    {86, "MessageReadResultEvent", 2},
    {115, "StartMigrationEvent", 2},
    {116, "MigrationFinishedEvent", 2},
    {171, "ChatOfflineInitialisedEvent", 2},
};

// Only ids with an event class may stand here, because the decoder test requires each row to
// decode without throwing. That is why the run from 123 stops at 128 and goes on at 131 further
// down: the table raises its "is not implemented" exception for 129 and 130. The test expects 45
// rows.
inline const std::vector<FamilyEvent> kContactEvents{
    // Contacts.
    {64, "GetContactListEvent", 2},
    {65, "GetContactListResultEvent", 3},
    {108, "ContactMetaDataUpdateEvent", 4},
    {123, "GetContactByIdEvent", 3},
    {124, "GetContactByIdResultEvent", 3},
    {125, "GetContactListFilteredEvent", 3},
    {126, "GetContactListFilteredResultEvent", 3},
    {127, "GetContactsForConversationIdEvent", 3},
    {128, "GetContactsForConversationIdResultEvent", 3},
    // Contact lists and affiliations.
    {137, "ContactAffiliationsAddEvent", 5},
    {138, "ContactAffiliationsRemoveEvent", 5},
    {139, "ListUpdateEvent", 3},
    {142, "GetContactsForListIdEvent", 4},
    {143, "GetContactsForListIdResultEvent", 3},
    {144, "GetListDetailsForListIdEvent", 4},
    {145, "GetListDetailsForListIdResultEvent", 3},
    // Media and the signing of data.
    {74, "GetMediaEvent", 4},
    {75, "GetMediaResultEvent", 3},
    {76, "UploadMediaEvent", 4},
    {77, "UploadMediaResultEvent", 4},
    {78, "SignDataEvent", 3},
    {79, "SignDataResultEvent", 4},
    {140, "GetMediaMetaDataForConversationEvent", 3},
    {141, "GetMediaMetaDataForConversationResultEvent", 4},
    {149, "SetExportOfMediaEvent", 3},
    {150, "SetExportOfMediaResultEvent", 2},
    // Anonymous users, per-user data entries and the logged-in user.
    {104, "CreateAnonymousUserEvent", 3},
    {105, "CreateAnonymousUserResultEvent", 5},
    {131, "GetUserDataEntryEvent", 5},
    {132, "GetUserDataEntryResultEvent", 4},
    {133, "SetUserDataEntryEvent", 6},
    {134, "SetUserDataEntryResultEvent", 3},
    {135, "GetLoggedInUserEvent", 2},
    {136, "GetLoggedInUserResultEvent", 3},
    // Muting.
    {219, "MuteUserEvent", 3},
    {220, "UnmuteUserEvent", 3},
    {221, "MuteConversationEvent", 3},
    {222, "UnmuteConversationEvent", 3},
    {223, "MuteUnmuteResultEvent", 2},
    {232, "MuteCategoryEvent", 3},
    {233, "UnmuteCategoryEvent", 3},
    {234, "MuteAllEvent", 2},
    {235, "UnmuteAllEvent", 2},
    {236, "GetMutedEntriesEvent", 2},
    {237, "GetMutedEntriesResultEvent", 4},
};

// The test expects 34 rows. The ids of a request and its result are mostly neighbours, such as 189
// and 190, but 261 and 266 are single events without a partner. A row's slot count belongs to that
// event alone: GetVistralSectionContentEvent has 5 slots and its result 4.
inline const std::vector<FamilyEvent> kVistralEvents{
    // Services of the catalogue.
    {189, "GetVistralServiceEvent", 3},
    {190, "GetVistralServiceResultEvent", 3},
    {204, "SearchVistralServicesEvent", 3},
    {205, "SearchVistralServicesResultEvent", 3},
    {238, "AutocompleteVistralServicesEvent", 3},
    {239, "AutocompleteVistralServicesResultEvent", 3},
    {257, "GetVistralServicesEvent", 3},
    {258, "GetVistralServicesResultEvent", 3},
    {261, "VistralServicesUpdatedEvent", 3},
    {264, "ProviderSearchVistralServicesEvent", 3},
    {265, "ProviderSearchVistralServicesResultEvent", 3},
    {277, "GetVistralServiceConversationIdEvent", 4},
    {278, "GetVistralServiceConversationIdResultEvent", 3},
    // Sections, section content, the local data and media of the catalogue.
    {187, "GetVistralSectionsEvent", 2},
    {188, "GetVistralSectionsResultEvent", 3},
    {191, "GetVistralSectionContentEvent", 5},
    {192, "GetVistralSectionContentResultEvent", 4},
    {193, "UpdateVistralLocalDataEvent", 2},
    {194, "UpdateVistralLocalDataResultEvent", 3},
    {195, "GetVistralMediaEvent", 3},
    {196, "GetVistralMediaResultEvent", 3},
    {266, "VistralSectionsUpdatedEvent", 3},
    {267, "GetVistralSectionEvent", 3},
    {268, "GetVistralSectionResultEvent", 3},
    // Blockchain documents, their permissions and the authorities.
    {247, "GetBlockChainDocumentsEvent", 5},
    {248, "GetBlockChainDocumentsResultEvent", 3},
    {249, "GetBlockChainDocumentPermissionsEvent", 3},
    {250, "GetBlockChainDocumentPermissionsResultEvent", 3},
    {251, "GetBlockChainAuthoritiesEvent", 2},
    {252, "GetBlockChainAuthoritiesResultEvent", 3},
    {253, "GetBlockChainDocumentEvent", 3},
    {254, "GetBlockChainDocumentResultEvent", 4},
    {255, "AddPermissionToBlockChainDocumentEvent", 4},
    {256, "AddPermissionToBlockChainDocumentResultEvent", 2},
};

// All three families, in the order above.
inline std::vector<FamilyEvent> allEvents()
{
    // Starts from a copy, so the shared messaging list is not changed by the inserts. The result
    // has 123 rows: messaging at 0 to 43, contacts at 44 to 88 and the catalogue at 89 to 122. It
    // is built anew on each call, so a caller that needs iterators from it must keep the returned
    // vector alive.
    std::vector<FamilyEvent> all = kMessagingEvents;
    all.insert(all.end(), kContactEvents.begin(), kContactEvents.end());
    all.insert(all.end(), kVistralEvents.begin(), kVistralEvents.end());
    return all;
}

} // namespace family
