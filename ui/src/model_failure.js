// What a failed model status means for the person in front of the page: a download that
// could not reach the server, or could not finish, leaves the choice of placing the model
// file by hand, in the data folder where the program looks for it first.

import { downloadBrokenOff, serverUnreachable } from "./errors.js";

export const APP_ID = __APP_ID__;

const MODEL_FILES = { small: "model-s.gguf", medium: "model-m.gguf" };

// The data folder's "models" folder as the README names it: XDG_DATA_HOME, else the usual
// place under the home folder.
export const MODELS_FOLDER = `~/.local/share/${APP_ID}/models`;

export function modelFileName(tier) {
  return MODEL_FILES[tier] ?? MODEL_FILES.small;
}

export function isDownloadFailure(error) {
  return typeof error === "string" && (serverUnreachable(error) || downloadBrokenOff(error));
}

export function handPlacementHint(tier) {
  return (
    `Программа не смогла скачать модель со своего сервера загрузки. ` +
    `Файл модели можно положить вручную: сохраните его под именем ${modelFileName(tier)} в папку ${MODELS_FOLDER} ` +
    `(если задана переменная XDG_DATA_HOME — в $XDG_DATA_HOME/${APP_ID}/models) и нажмите «Повторить».`
  );
}
