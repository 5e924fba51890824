// Every class and column of the backend, declared up front so that the server, not the first
// client that writes a row, decides the schema. Clients can neither add classes nor columns.
'use strict';

// Enumerations are stored as their value names.
const enums = Object.freeze({
  ReviewState: ['draft', 'reviewing', 'reworking', 'approved', 'abandoned'],
  ReviewerStatus: ['pending', 'inProgress', 'approved', 'changesRequested', 'observing'],
  ReviewUserRole: ['author', 'owner', 'reviewer', 'observer'],
  AgentStatus: ['pending', 'running', 'completed', 'failed'],
  AnnotationType: ['comment', 'defect'],
  ModelVendor: ['unknown', 'anthropic', 'xai'],
  NotificationType: [
    'reviewCreated', 'reviewStarted', 'reworkRequested', 'reworkSubmitted',
    'reviewApproved', 'reviewAbandoned', 'annotationAdded', 'reviewerStatusChanged',
  ],
});

// The enumeration each enumeration column holds; the server refuses any other text there.
const enumColumns = Object.freeze({
  Review: { state: enums.ReviewState },
  ReviewUser: { role: enums.ReviewUserRole, status: enums.ReviewerStatus },
  ReviewAgent: { status: enums.AgentStatus },
  ReviewAnnotation: { type: enums.AnnotationType },
  Agent: { vendor: enums.ModelVendor },
  Notification: { type: enums.NotificationType },
});

const text = { type: 'String' };
const integer = { type: 'Number' };
const number = { type: 'Number' };
const boolean = { type: 'Boolean' };
const date = { type: 'Date' };
const file = { type: 'File' };
const pointer = (targetClass) => ({ type: 'Pointer', targetClass });

const signedIn = { requiresAuthentication: true };
const masterOnly = {};

// Signed-in users do everything the row's ACL lets them; anonymous requests get nothing.
const signedInClp = {
  find: signedIn, count: signedIn, get: signedIn,
  create: signedIn, update: signedIn, delete: signedIn,
  addField: masterOnly,
  protectedFields: {},
};

// Rows maintained on the server: signed-in users read them, only the master key writes.
const serverMaintainedClp = {
  ...signedInClp,
  create: masterOnly, update: masterOnly, delete: masterOnly,
};

const definitions = [
  {
    className: '_User',
    fields: {
      displayName: text,
      avatarFile: file,
    },
    // Accounts are made by the signUp function only, so its password rules always apply.
    // Reviewer names must be readable by other signed-in users; each user's ACL lets only
    // that user write it.
    classLevelPermissions: { ...signedInClp, create: masterOnly },
  },
  {
    // Roles are kept by the server's triggers; clients neither see nor touch them.
    className: '_Role',
    fields: {},
    classLevelPermissions: {
      find: masterOnly, count: masterOnly, get: masterOnly,
      create: masterOnly, update: masterOnly, delete: masterOnly,
      addField: masterOnly, protectedFields: {},
    },
  },
  {
    // The application keeps no installations; only the server could make one.
    className: '_Installation',
    fields: {},
    classLevelPermissions: {
      find: masterOnly, count: masterOnly, get: masterOnly,
      create: masterOnly, update: masterOnly, delete: masterOnly,
      addField: masterOnly, protectedFields: {},
    },
  },
  {
    // Sessions are made by signing in; a user sees and ends only its own (their ACL).
    className: '_Session',
    fields: {},
    classLevelPermissions: { ...signedInClp, create: masterOnly },
  },
  {
    // Shared by every user who adds the repository, so nobody changes or removes a row.
    className: 'Repository',
    fields: {
      url: text,
    },
    classLevelPermissions: { ...signedInClp, update: masterOnly, delete: masterOnly },
  },
  {
    className: 'UserRepository',
    fields: {
      user: pointer('_User'),
      repository: pointer('Repository'),
      displayName: text,
      accountName: text,
      localPathMac: text,
      lastOpenedAt: date,
    },
    // Other users see who has a repository (the reviewer candidates), not where its clone lies
    // on someone's machine nor which Git account they use.
    classLevelPermissions: {
      ...signedInClp,
      protectedFields: { '*': ['localPathMac', 'accountName'], 'userField:user': [] },
    },
  },
  {
    className: 'Review',
    fields: {
      user: pointer('_User'),
      repo: pointer('Repository'),
      title: text,
      state: text,
      pullNumber: integer,
      rating: number,
      stagedTreeHash: text,
      reworkCommitSha: text,
      tutorial: boolean,
      tutorialStep: integer,
    },
    classLevelPermissions: signedInClp,
  },
  {
    className: 'ReviewUser',
    fields: {
      user: pointer('_User'),
      review: pointer('Review'),
      repo: pointer('Repository'),
      role: text,
      status: text,
      rating: integer,
    },
    classLevelPermissions: signedInClp,
  },
  {
    className: 'ReviewAgent',
    fields: {
      agent: pointer('Agent'),
      review: pointer('Review'),
      status: text,
      rating: integer,
      // The last sign of life of the client that runs it, in the server's clock.
      heartbeatAt: date,
    },
    classLevelPermissions: signedInClp,
  },
  {
    className: 'ReviewCommit',
    fields: {
      hash: text,
      review: pointer('Review'),
    },
    classLevelPermissions: signedInClp,
  },
  {
    className: 'ReviewAnnotation',
    fields: {
      review: pointer('Review'),
      user: pointer('_User'),
      agent: pointer('Agent'),
      body: text,
      type: text,
      filePath: text,
      lineNumber: integer,
      hash: text,
    },
    classLevelPermissions: signedInClp,
  },
  {
    className: 'Agent',
    fields: {
      name: text,
      model: text,
      vendor: text,
      enabled: boolean,
      avatarFile: file,
    },
    classLevelPermissions: serverMaintainedClp,
  },
  {
    className: 'Notification',
    fields: {
      targetUser: pointer('_User'),
      creator: pointer('_User'),
      review: pointer('Review'),
      message: text,
      type: text,
      isRead: boolean,
    },
    classLevelPermissions: signedInClp,
  },
  {
    className: 'Invitation',
    fields: {
      type: text,
    },
    // The application only reads invitations; they are made on the server.
    classLevelPermissions: serverMaintainedClp,
  },
];

module.exports = { enums, enumColumns, definitions };
