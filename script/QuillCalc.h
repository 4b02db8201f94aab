#pragma once
// The expression calculator of the page-layout scripts. One expression text at a time is
// evaluated into a value of four kinds. Names are resolved while they are read: a function
// reads its own arguments from the text through GetParam, so the parser only ever sees
// finished operands. Names the calculator does not know go to OnFunction (for the names in
// CustomFunctions) or OnVariable.
#include <QChar>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "platform/Exception.h"

class QDateTime;

// A date and time in the form the calculator's date and time functions take: days since
// 30 December 1899 with the time of day as fraction.
double QuillDayCount(const QDateTime& when);

// The kinds of a value; the numbers are those GetParam is asked for. Any is only a request
// (a parameter of any kind), never the kind of a value.
enum class TQuillKind : int { Empty = 0, Boolean = 1, String = 2, Integer = 3, Float = 4, Any = 5 };

// The alternatives stand in the order of TQuillKind, so index() is the kind.
using TQuillValue = std::variant<std::monostate, bool, QString, qint32, double>;

inline TQuillKind QuillKind(const TQuillValue& value) { return TQuillKind(value.index()); }

// Position flags of GetParam; a middle argument has none.
enum TQuillParamFlag : int { qpMiddle = 0, qpFirst = 1, qpOnly = 2, qpLast = 8 };

// Every error of the calculator: the message and the 1-based character position where it
// was found.
class EExpressionError : public Exception {
public:
    EExpressionError(const QString& message, int position) : Exception(message), m_position(position) {}
    int Position() const noexcept { return m_position; }

private:
    int m_position;
};

class TQuillCalc;
class TQuillExpression;
using TQuillOnFunctionEvent =
    std::function<void(TQuillCalc& sender, const QString& aFunction, TQuillValue& funcResult)>;
using TQuillOnVariableEvent = std::function<void(TQuillCalc& sender, const QString& aVariable, TQuillValue& varResult)>;

class TQuillCalc : public QObject {
    Q_OBJECT

public:
    explicit TQuillCalc(QObject* owner = nullptr);
    ~TQuillCalc() override;

    // Line 0 is the word for false, line 1 the word for true, both lower case. A list of
    // any other length resets both to "false" and "true".
    const QStringList& BooleanLabels() const { return m_booleanLabels; }
    void SetBooleanLabels(const QStringList& labels);

    // Names served by OnFunction, lower case.
    const QStringList& CustomFunctions() const { return m_customFunctions; }
    void SetCustomFunctions(const QStringList& names);
    void RemoveCustomFunction(const QString& name);

    // The decimal separator of floattostr and format (default: the locale's).
    QChar DecimalSeparator() const { return m_decimalSeparator; }
    void SetDecimalSeparator(QChar separator) { m_decimalSeparator = separator; }

    TQuillOnFunctionEvent OnFunction;
    TQuillOnVariableEvent OnVariable;

    // The whole text must be one expression. Handlers may evaluate other texts on the same
    // calculator while one is being evaluated.
    TQuillValue Evaluate(const QString& expression);
    bool EvaluateBoolean(const QString& expression);
    double EvaluateFloat(const QString& expression);
    qint32 EvaluateInteger(const QString& expression);
    QString EvaluateString(const QString& expression);
    // The same for a text kept with its tokens: read once, then evaluated from them.
    TQuillValue Evaluate(const TQuillExpression& expression);
    bool EvaluateBoolean(const TQuillExpression& expression);
    double EvaluateFloat(const TQuillExpression& expression);
    qint32 EvaluateInteger(const TQuillExpression& expression);
    QString EvaluateString(const TQuillExpression& expression);

    // Reads the next argument of the function being evaluated, of the given kind (a Float
    // parameter takes an Integer and converts it); flags is a TQuillParamFlag.
    TQuillValue GetParam(TQuillKind kind, int flags);

    // Raises an EExpressionError at the current position.
    [[noreturn]] void Raise(const QString& message) const;
    // The 1-based position of the next character to read.
    int Position() const;

private:
    friend class TQuillExpression;
    enum class Op : quint8;
    enum class End : quint8;
    struct TToken;
    struct TTokens;
    struct State;

    TQuillValue EvaluateAt(const QString& expression, std::shared_ptr<const TTokens> tokens, int* endPosition);
    // Evaluates and checks the kind of the result (Empty: any kind); a Float comes as double.
    TQuillValue EvaluateAs(const QString& expression, std::shared_ptr<const TTokens> tokens, TQuillKind kind);
    std::shared_ptr<const TTokens> TokensOf(const TQuillExpression& expression);
    TQuillValue ParseLevel(int level, End* end);
    TQuillValue ReadOperand();
    TQuillValue ReadValue();
    TQuillValue Resolve(const TToken& token);
    // The operator at the position (None for anything else), and moving past the token there.
    Op PeekOperator() const;
    void Consume();
    bool AtEnd() const { return m_pos >= m_text.size(); }
    void OpenParenthesis();
    void CheckApplicable(Op op, const TQuillValue& left) const;
    TQuillValue Apply(Op op, const TQuillValue& left, const TQuillValue& right) const;
    [[noreturn]] void RaiseTypeMismatch(const char* kind, int endPosition) const;
    [[noreturn]] void RaiseAt(qsizetype pos, const QString& message);

    // A text is read into its tokens once; reading it again walks them instead of its
    // characters. Kept for the texts read lately, within a bound of their length.
    std::shared_ptr<const TTokens> TokensOf(const QString& expression);
    static std::shared_ptr<const TTokens> ReadTokens(const QString& expression);
    static TToken ReadToken(const QString& text, qsizetype i);
    QHash<QString, std::shared_ptr<const TTokens>> m_tokenCache;
    qsizetype m_cachedChars = 0;

    // What a name stands for, found once per name: the word for false or true, a built-in
    // function, a name for OnFunction, or one for OnVariable. Forgotten whenever the words or
    // the custom names change; a token remembers where it found its name until then.
    enum class NameKind : quint8 { False, True, Builtin, Custom, Variable };
    struct TKnownName {
        size_t Hash = 0;
        QString Name;  // lower case
        NameKind Kind = NameKind::Variable;
        TQuillValue (*Builtin)(TQuillCalc&) = nullptr;
    };
    const TKnownName& KnownName(const TToken& token);
    void ForgetNames();
    std::vector<TKnownName> m_known;
    std::vector<int> m_knownSlots;  // open addressing: index into m_known + 1, 0 when free
    // Which known names a token's remembered place belongs to: new whenever the names are
    // forgotten, and never the same in two calculators, since a kept text may be evaluated by
    // either.
    quint64 m_knownGeneration = 0;
    static quint64 NewGeneration();

    QStringList m_booleanLabels;
    QStringList m_customFunctions;
    QSet<QString> m_customSet;
    QChar m_decimalSeparator;

    // The text being read, its tokens, and the token at the position.
    QString m_text;
    std::shared_ptr<const TTokens> m_tokens;
    size_t m_token = 0;
    qsizetype m_pos = 0;  // 0-based index of the next character to read
    int m_depth = 0;  // open "(" less ")" so far
    int m_frames = 0;  // expression parses in progress, over all nested evaluations
};

// An expression text evaluated again and again (a property of a script object): it is read
// into its tokens at its first evaluation and evaluated from them after that.
class TQuillExpression {
public:
    TQuillExpression() = default;
    explicit TQuillExpression(const QString& text) : m_text(text) {}
    const QString& Text() const { return m_text; }

private:
    friend class TQuillCalc;
    QString m_text;
    mutable std::shared_ptr<const TQuillCalc::TTokens> m_tokens;
};
