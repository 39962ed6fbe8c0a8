// The command modules the mutation rows run, by name.
import pay from './pay.mjs'
import status from './status.mjs'
import { createdImage, createdImageSpent, join } from './join.mjs'
import { governance, governanceBanned } from './governance.mjs'
import { reactDocument, reactRaw } from './react.mjs'

export const COMMANDS = { pay, status, join, created_image: createdImage, created_image_spent: createdImageSpent, react_document: reactDocument, react_raw: reactRaw, governance, governance_banned: governanceBanned }
