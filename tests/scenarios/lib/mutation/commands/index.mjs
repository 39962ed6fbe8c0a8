// The command modules the mutation rows run, by name.
import pay from './pay.mjs'
import status from './status.mjs'
import { createdImage, join } from './join.mjs'
import { reactDocument, reactRaw } from './react.mjs'

export const COMMANDS = { pay, status, join, created_image: createdImage, react_document: reactDocument, react_raw: reactRaw }
