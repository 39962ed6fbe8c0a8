// Reactions shown or refused, read through WhatsOnChain's transaction
// documents under generated odd answers of every route it reads: a seeded
// sample of the rows (lib/mutation/README.md says how they are made and how to
// rerun a seed).
import { sampledRowsTest } from './lib/mutation/sample_test.mjs'
import { COMMANDS } from './lib/mutation/commands/index.mjs'

sampledRowsTest(COMMANDS.react_document, { sample: 10 })
