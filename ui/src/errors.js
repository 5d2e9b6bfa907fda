// The core's error texts in words a person can act on. The core's own text stays available
// under the explanation, for a bug report.
import { isMissingCommand } from "./bridge.js";

// The download steps' own texts: the server could not be reached or answered with an error,
// or the body ended short.
export const serverUnreachable = (e) => /^GET \S+: /.test(e) || e.startsWith("http client: ");
export const downloadBrokenOff = (e) => e.startsWith("загрузка оборвалась");

const RULES = [
  {
    test: serverUnreachable,
    text: "Нет связи с сервером загрузки моделей. Проверьте подключение к интернету и нажмите «Повторить».",
  },
  {
    test: downloadBrokenOff,
    text: "Загрузка модели прервалась. Проверьте подключение (VPN или прокси могут обрывать загрузку) и нажмите «Повторить».",
  },
  {
    test: (e) => e.startsWith("контрольная сумма не сошлась"),
    text: "Скачанный файл модели повреждён. Нажмите «Повторить», чтобы скачать его заново.",
  },
  {
    test: (e) => /No space left on device|Disk quota exceeded/i.test(e),
    text: "На диске не хватает места для модели. Освободите место и нажмите «Повторить».",
  },
  {
    test: (e) => /^(create|write|read|sync|rename|create_dir_all)\(/.test(e),
    text: "Не удалось записать файл в папку данных программы. Проверьте, что диск доступен для записи и на нём есть место.",
  },
  {
    test: (e) => e.startsWith("load_from_file("),
    text: "Файл модели не удалось загрузить: он повреждён или не подходит программе. Удалите его или замените и нажмите «Повторить».",
  },
  {
    test: (e) => e.startsWith("модель была выгружена во время генерации"),
    text: "Модель была выгружена во время ответа (её перезагружали или обновляли). Задайте вопрос ещё раз.",
  },
  {
    test: (e) => /context of \d+ tokens|training context/i.test(e),
    text: "Разговор стал слишком длинным для модели. Начните новый разговор.",
    longConversation: true,
  },
  {
    test: (e) => e.startsWith("poisoned lock"),
    text: "Во время ответа произошёл внутренний сбой программы. Перезапустите программу.",
  },
  {
    test: (e) => e.startsWith("cannot resolve AppLocalData path"),
    text: "Программа не нашла папку для своих данных. Проверьте переменные HOME и XDG_DATA_HOME.",
  },
];

// {text, detail, longConversation}: the explanation, and the core's own text when it adds
// something to it.
export function explainError(error) {
  if (isMissingCommand(error)) return { text: "Эта возможность появится в следующей версии программы.", detail: null };
  const raw = typeof error === "string" ? error : (error?.message ?? String(error));
  const rule = RULES.find((r) => r.test(raw));
  if (!rule) return { text: `Программа сообщила об ошибке: ${raw}`, detail: null };
  return { text: rule.text, detail: raw, longConversation: Boolean(rule.longConversation) };
}
